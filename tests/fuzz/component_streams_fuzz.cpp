// Component streams in both forms (binary and text, told apart by their start) as the class
// library reads them, and an object that reads is written in both forms and reads back the same.
#include "fuzz_target.h"
#include "report_setup.h"

#include "classlib/component/binary_stream.h"
#include "classlib/component/stream_value.h"
#include "classlib/component/text_stream.h"

#include <cstdlib>

namespace component_streams_fuzz {
namespace {
using namespace classlib;

void run(kxfuzz::Input input) {
    StreamObject object;
    try {
        if (input.size() >= 4 && input[0] == 'T' && input[1] == 'P' && input[2] == 'F')
            object = ReadBinaryObject(input);
        else
            object = ReadTextObject(kxfuzz::ToString(input));
    } catch (const std::exception&) {
        return;
    }
    // The text form is the one to compare: the binary form keeps the width an integer was read
    // with, which the text form does not tell.
    const std::string text = WriteTextObject(object);
    const StreamObject fromText = ReadTextObject(text);
    if (WriteTextObject(fromText) != text ||
        WriteTextObject(ReadBinaryObject(WriteBinaryObject(object))) != text ||
        WriteTextObject(ReadBinaryObject(WriteBinaryObject(fromText))) != text)
        std::abort();
}

kxfuzz::Seeds seeds() {
    const kxfuzz::ReportOutputs& o = kxfuzz::ReferenceOutputs();
    const StreamObject object = ReadTextObject(o.definitionText);
    // Objects nested far deeper than the readers take, in both forms: without their bound, the
    // stack runs out.
    const size_t deep = 50000;
    std::string text;
    kxfuzz::Bytes binary{'T', 'P', 'F', '0'};
    for (size_t i = 0; i < deep; ++i) {
        text += "object A: TA\n";
        binary.insert(binary.end(), {2, 'T', 'A', 1, 'A', 0});
    }
    for (size_t i = 0; i < deep; ++i)
        text += "end\n";
    binary.resize(binary.size() + deep, 0);
    return {{"definition.txt", kxfuzz::ToBytes(o.definitionText)},
            {"definition.bin", WriteBinaryObject(object)},
            {"objects-50000-deep.txt", kxfuzz::ToBytes(text)},
            {"objects-50000-deep.bin", binary}};
}

const kxfuzz::Registration registration("component_streams", run, seeds);
} // namespace
} // namespace component_streams_fuzz
