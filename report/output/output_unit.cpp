/*
 * Enters the filter classes in the class library's registry by their types alone; it creates no
 * filter, and it has to run before a form that carries one is read from a stream.
 */
#include "report/output/output_unit.h"

#include "classlib/component/class_registry.h"
#include "report/output/ascii_filter.h"
#include "report/output/csv_filter.h"
#include "report/output/pdf_filter.h"
#include "report/output/rtf_filter.h"
#include "report/output/wmf_filter.h"
#include "report/output/xls_filter.h"

namespace report {

void RegisterBkOutputClasses() {
    classlib::RegisterClass<TBkTextFilter>();
    classlib::RegisterClass<TBkRTFFilter>();
    classlib::RegisterClass<TBkWMFFilter>();
    classlib::RegisterClass<TBkPDFFilter>();
    classlib::RegisterClass<TBkCSVFilter>();
    classlib::RegisterClass<TBkExcelFilter>();
}

} // namespace report
