/*
 * Decodes and encodes JPEG data through libjpeg and keeps a picture as compressed bytes, decoded
 * pixels or both. In TJPEGImage, data_ holds the file bytes and image_ the pixels, and each is
 * made from the other when needed: image() decodes, JPEGNeeded encodes. Changing a decoding option
 * drops image_ when data_ can restore it. libjpeg errors leave the library by longjmp to the
 * setjmp in readHeader, decode or encode, which return false, and their callers raise
 * EInvalidGraphic.
 */
#include "classlib/graphics/jpeg_image.h"

#include "classlib/canvas/canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/dib.h"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace classlib {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back to the
// caller instead of letting the library end the program.
struct ErrorManager {
    // Must stay the first member: libjpeg hands back a pointer to pub, and onJpegError casts it to
    // the whole ErrorManager.
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void onJpegError(j_common_ptr info) {
    // The text is formatted before the jump, because the code at the setjmp destroys the libjpeg
    // object it is made from.
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    longjmp(err->jump, 1);
}

// Warnings about the data (a premature end, corrupt entropy data...) make the picture unreadable:
// libjpeg would go on and fill what it could not read with grey. Only warnings about optional
// markers pass.
extern "C" void onJpegMessage(j_common_ptr info, int level) {
    // Level -1 marks a warning; levels from 0 up are trace messages and are ignored.
    if (level != -1)
        return;
    switch (info->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
        return;
    default:
        onJpegError(info);
    }
}

// The divisor serves both libjpeg's scale_denom and the size arithmetic in Width and Height, so
// the two must go on sharing it.
int denominator(TJPEGScale s) {
    switch (s) {
    case TJPEGScale::jsHalf:
        return 2;
    case TJPEGScale::jsQuarter:
        return 4;
    case TJPEGScale::jsEighth:
        return 8;
    default:
        return 1;
    }
}

// Why a declared size is refused before any pixel is decoded, or null.
const char* sizeProblem(uint64_t width, uint64_t height, size_t fileBytes) {
    // The 64-bit product cannot overflow for the 32-bit dimensions libjpeg reports.
    const uint64_t pixels = width * height;
    if (width == 0 || height == 0)
        return "JPEG image has no pixels";
    if (pixels > kMaxJpegPixels)
        return "JPEG image too large";
    // The allowance grows with the file: n bytes may declare up to kJpegFreePixels + n *
    // kMaxJpegPixelsPerByte pixels. A tiny file that declares a huge picture is thus refused
    // before memory is taken for it.
    if (pixels > kJpegFreePixels + kMaxJpegPixelsPerByte * fileBytes)
        return "JPEG image larger than its data can describe";
    return nullptr;
}

struct HeaderInfo {
    int width = 0;
    int height = 0;
};

// Reads the header only: the full-size dimensions. False on data that is no JPEG.
bool readHeader(std::span<const uint8_t> bytes, HeaderInfo& out, std::string& error) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    // The error manager is set before jpeg_create_decompress, since creating the object can
    // already report an error.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    err.pub.emit_message = onJpegMessage;
    // setjmp returns 0 when first called and the code goes on; after a longjmp it returns 1 and
    // this branch cleans up. It has to come before the first libjpeg call that may fail.
    if (setjmp(err.jump)) {
        error = err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    // The result points to a string literal or is null, so it stays valid after cinfo is
    // destroyed.
    const char* problem = sizeProblem(cinfo.image_width, cinfo.image_height, bytes.size());
    jpeg_destroy_decompress(&cinfo);
    if (const char* why = problem) {
        error = why;
        return false;
    }
    return true;
}

// Decodes into `out`; false with a message on failure. The size is checked against the data
// before the image is allocated, and the decoding stops at the first damage.
bool decode(std::span<const uint8_t> bytes, const JpegDecodeOptions& options, QImage* out,
            std::string* error) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    err.pub.emit_message = onJpegMessage;
    // The image and the message belong to the caller and are reached through pointers, so what was
    // written to them survives the jump. A partly decoded image is replaced by a null one.
    if (setjmp(err.jump)) {
        *error = err.message;
        *out = QImage();
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (const char* why = sizeProblem(cinfo.image_width, cinfo.image_height, bytes.size())) {
        *error = why;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The scale must be set after the header is read and before the output dimensions are
    // calculated. libjpeg rounds up: at 1/8, a 100 by 50 picture comes out as 13 by 7.
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(denominator(options.scale));
    cinfo.dct_method =
        options.performance == TJPEGPerformance::jpBestSpeed ? JDCT_IFAST : JDCT_ISLOW;
    // Best speed also gives up smooth interpolation of the colour channels, besides the less exact
    // transform chosen above.
    if (options.performance == TJPEGPerformance::jpBestSpeed)
        cinfo.do_fancy_upsampling = FALSE;
    // A grey file stays at one component per pixel even when colour is wanted; the row loop below
    // spreads it over red, green and blue.
    if (options.grayscale || cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        cinfo.out_color_space = JCS_RGB;
    // Gives the scaled size without starting the decoder, so that the image can be allocated first
    // and a failed allocation reported cleanly.
    jpeg_calc_output_dimensions(&cinfo);
    *out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                  QImage::Format_RGB32);
    if (out->isNull()) {
        *error = "out of memory";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int comps = cinfo.output_components;
    // From libjpeg's pool, so that a jump out of a damaged file leaks nothing.
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
        static_cast<JDIMENSION>(cinfo.output_width * static_cast<JDIMENSION>(comps)), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {buffer[0]};
        // Read before jpeg_read_scanlines, which advances output_scanline; afterwards it would
        // name the next row.
        const int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        auto* dst = reinterpret_cast<QRgb*>(out->scanLine(y));
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
            const JSAMPLE* p = buffer[0] + static_cast<size_t>(x) * static_cast<size_t>(comps);
            // One component is a grey level and is repeated: 90 becomes (90, 90, 90). Otherwise
            // the three bytes are already red, green and blue.
            dst[x] = comps == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]);
        }
    }
    // Reads on to the end-of-image marker, so data cut off after the last row can still raise a
    // warning here and take the failure branch above.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct EncodeBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates with malloc, so the buffer is released with free and not delete.
    ~EncodeBuffer() { std::free(data); }
};

bool encode(const QImage& image, int quality, bool grayscale, EncodeBuffer* buf,
            std::string* error) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    err.pub.emit_message = onJpegMessage;
    if (setjmp(err.jump)) {
        *error = err.message;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buf->data, &buf->size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = grayscale ? 1 : 3;
    cinfo.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, which therefore has to be set first. They also reset
    // the quantization tables, so the quality has to follow them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
        static_cast<JDIMENSION>(image.width()) * (grayscale ? 1u : 3u), 1);
    JSAMPLE* row = buffer[0];
    // jpeg_write_scanlines advances next_scanline, which drives the loop and picks the source row.
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* src = reinterpret_cast<const QRgb*>(
            image.constScanLine(static_cast<int>(cinfo.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            if (grayscale) {
                // qGray weighs the channels 11, 16 and 5 out of 32: pure red becomes 255 * 11 / 32
                // = 87.
                row[static_cast<size_t>(x)] = static_cast<JSAMPLE>(qGray(src[x]));
            } else {
                // Pixels are packed without padding, so pixel 2 fills samples 6, 7 and 8.
                row[3 * static_cast<size_t>(x)] = static_cast<JSAMPLE>(qRed(src[x]));
                row[3 * static_cast<size_t>(x) + 1] = static_cast<JSAMPLE>(qGreen(src[x]));
                row[3 * static_cast<size_t>(x) + 2] = static_cast<JSAMPLE>(qBlue(src[x]));
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the remaining data; buf's pointer and size are final only after this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(std::span<const uint8_t> bytes, const JpegDecodeOptions& options) {
    // The length test comes first so that the two signature bytes can be read from short or empty
    // input.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        throw EInvalidGraphic("JPEG error #53: not a JPEG file");
    QImage out;
    std::string error;
    if (!decode(bytes, options, &out, &error))
        throw EInvalidGraphic("JPEG error: " + error);
    return out;
}

std::vector<uint8_t> encodeJpeg(const QImage& image, int quality, bool grayscale) {
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        throw EInvalidGraphic("Cannot encode an empty image as JPEG");
    // encode reads each row as QRgb values, which holds only for a 32-bit format.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    EncodeBuffer buf;
    std::string error;
    if (!encode(rgb, std::clamp(quality, 1, 100), grayscale, &buf, &error))
        throw EInvalidGraphic("JPEG error: " + error);
    return std::vector<uint8_t>(buf.data, buf.data + buf.size);
}

// ---- TJPEGImage -----------------------------------------------------------------------------
TJPEGImage::TJPEGImage(const TJPEGImage& other) : TGraphic() {
    *this = other;
}

// transparent_ is copied by hand because the base class's assignment is not called. OnChange is
// not copied: this object's own listener stays and is told of the change.
TJPEGImage& TJPEGImage::operator=(const TJPEGImage& other) {
    if (this != &other) {
        data_ = other.data_;
        image_ = other.image_;
        fullWidth_ = other.fullWidth_;
        fullHeight_ = other.fullHeight_;
        quality_ = other.quality_;
        options_ = other.options_;
        transparent_ = other.transparent_;
        Changed();
    }
    return *this;
}

int TJPEGImage::Width() const {
    if (data_.empty())
        return image_.width();
    const int d = denominator(options_.scale);
    // Rounds up as libjpeg does, so the size is known without decoding: 100 pixels at 1/8 give
    // (100 + 7) / 8 = 13.
    return (fullWidth_ + d - 1) / d;
}

int TJPEGImage::Height() const {
    if (data_.empty())
        return image_.height();
    const int d = denominator(options_.scale);
    return (fullHeight_ + d - 1) / d;
}

// Pixels are dropped only when data_ can produce them again. After Assign image_ may be the only
// copy, so it is kept. Listeners are told in both cases.
void TJPEGImage::invalidate() {
    if (!data_.empty())
        image_ = QImage();
    Changed();
}

// Bytes already in data_ are not encoded again; the quality counts the next time JPEGNeeded has to
// encode.
void TJPEGImage::SetCompressionQuality(int q) {
    quality_ = std::clamp(q, 1, 100);
}

void TJPEGImage::SetScale(TJPEGScale s) {
    if (s != options_.scale) {
        options_.scale = s;
        invalidate();
    }
}

void TJPEGImage::SetPerformance(TJPEGPerformance p) {
    if (p != options_.performance) {
        options_.performance = p;
        invalidate();
    }
}

void TJPEGImage::SetGrayscale(bool g) {
    if (g != options_.grayscale) {
        options_.grayscale = g;
        invalidate();
    }
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
    // The old bytes describe the previous picture. Clearing them makes the next JPEGNeeded encode
    // the new pixels.
    data_.clear();
    image_ = bitmap.image().convertToFormat(QImage::Format_RGB32);
    fullWidth_ = image_.width();
    fullHeight_ = image_.height();
    Changed();
}

// Decodes at most once for each change of options and caches the result. The reference is to the
// member, so its content changes with the next load, assignment or option change.
const QImage& TJPEGImage::image() const {
    if (image_.isNull() && !data_.empty())
        image_ = decodeJpeg(data_, options_);
    return image_;
}

// Existing bytes are kept as they are, so loading and saving a file returns it unchanged, without
// a second lossy encoding.
void TJPEGImage::JPEGNeeded() const {
    if (data_.empty() && !image_.isNull())
        data_ = encodeJpeg(image_, quality_, options_.grayscale);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& r) const {
    if (Empty())
        return;
    // The target area comes from r alone; a reduced scale only means fewer pixels in img.
    const QImage& img = image();
    canvas.DrawImage(r, img, img.rect());
}

void TJPEGImage::LoadFromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        throw EInvalidGraphic("JPEG error #53: not a JPEG file");
    // The header is read separately because the decoded image may be scaled down, while fullWidth_
    // and fullHeight_ must hold the unscaled size.
    HeaderInfo info;
    std::string error;
    if (!readHeader(bytes, info, error))
        throw EInvalidGraphic("JPEG error: " + error);
    // Decoded now, so that damage is an error of the load and not grey in the picture later.
    QImage decoded = decodeJpeg(bytes, options_);
    // Members change only from here on, after the steps that reject bad data, so a refused file
    // leaves the previous picture in place.
    data_.assign(bytes.begin(), bytes.end());
    fullWidth_ = info.width;
    fullHeight_ = info.height;
    image_ = std::move(decoded);
    Changed();
}

// With neither bytes nor pixels there is nothing to encode, and the result is an empty vector.
std::vector<uint8_t> TJPEGImage::SaveToBytes() const {
    JPEGNeeded();
    return data_;
}

// The clone carries bytes, pixels and options but not OnChange, so its later changes do not reach
// the original's listener.
std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

} // namespace classlib
