// The JPEG library, opened when the first JPEG picture is read or written. Kept out of the batch
// build with the header it checks its prototypes against.
#include "platform/on_demand_library.h"

#include <cstdio>
#include <jpeglib.h>

namespace {
// Constant initialisation puts this object in place before any dynamic initialiser runs, so a
// forwarder called during static start-up finds it ready. The soname fixes the binary interface,
// and the structures laid out by the jpeglib.h included above have to agree with it.
constinit platform::TOnDemandLibrary jpegLibrary("libjpeg.so.62");
}

// jpeglib.h's jpeg_create_compress is a macro that calls this function with JPEG_LIB_VERSION and
// the size of the struct. The library compares both with its own values and reports a mismatch
// through cinfo->err, so err must be set before the call.
KX_ON_DEMAND_DEFINITION void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t size) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_CreateCompress)(cinfo, version, size);
}

KX_ON_DEMAND_DEFINITION void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t size) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_CreateDecompress)(cinfo, version, size);
}

KX_ON_DEMAND_DEFINITION void jpeg_calc_output_dimensions(j_decompress_ptr cinfo) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_calc_output_dimensions)(cinfo);
}

KX_ON_DEMAND_DEFINITION void jpeg_destroy_compress(j_compress_ptr cinfo) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_destroy_compress)(cinfo);
}

KX_ON_DEMAND_DEFINITION void jpeg_destroy_decompress(j_decompress_ptr cinfo) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_destroy_decompress)(cinfo);
}

KX_ON_DEMAND_DEFINITION void jpeg_finish_compress(j_compress_ptr cinfo) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_finish_compress)(cinfo);
}

KX_ON_DEMAND_DEFINITION boolean jpeg_finish_decompress(j_decompress_ptr cinfo) {
    return KX_ON_DEMAND_CALL(jpegLibrary, jpeg_finish_decompress)(cinfo);
}

// Buffer and size are addresses of the caller's variables. The library stores the final pointer
// and length there when compression finishes, so both must outlive this call.
KX_ON_DEMAND_DEFINITION void jpeg_mem_dest(j_compress_ptr cinfo, unsigned char** buffer,
                                           unsigned long* size) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_mem_dest)(cinfo, buffer, size);
}

// The library reads straight from the buffer and makes no copy, so the bytes must stay alive until
// decompression ends.
KX_ON_DEMAND_DEFINITION void jpeg_mem_src(j_decompress_ptr cinfo, const unsigned char* buffer,
                                          unsigned long size) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_mem_src)(cinfo, buffer, size);
}

KX_ON_DEMAND_DEFINITION int jpeg_read_header(j_decompress_ptr cinfo, boolean requireImage) {
    return KX_ON_DEMAND_CALL(jpegLibrary, jpeg_read_header)(cinfo, requireImage);
}

// The result is the number of lines really read, which may be less than count, so callers loop on
// output_scanline.
KX_ON_DEMAND_DEFINITION JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY lines,
                                                       JDIMENSION count) {
    return KX_ON_DEMAND_CALL(jpegLibrary, jpeg_read_scanlines)(cinfo, lines, count);
}

KX_ON_DEMAND_DEFINITION void jpeg_set_defaults(j_compress_ptr cinfo) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_set_defaults)(cinfo);
}

KX_ON_DEMAND_DEFINITION void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean baseline) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_set_quality)(cinfo, quality, baseline);
}

KX_ON_DEMAND_DEFINITION void jpeg_start_compress(j_compress_ptr cinfo, boolean allTables) {
    KX_ON_DEMAND_CALL(jpegLibrary, jpeg_start_compress)(cinfo, allTables);
}

KX_ON_DEMAND_DEFINITION boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
    return KX_ON_DEMAND_CALL(jpegLibrary, jpeg_start_decompress)(cinfo);
}

// The default error_exit installed here ends the process; a caller that wants to survive bad data
// replaces it.
KX_ON_DEMAND_DEFINITION jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* errors) {
    return KX_ON_DEMAND_CALL(jpegLibrary, jpeg_std_error)(errors);
}

KX_ON_DEMAND_DEFINITION JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY lines,
                                                        JDIMENSION count) {
    return KX_ON_DEMAND_CALL(jpegLibrary, jpeg_write_scanlines)(cinfo, lines, count);
}
