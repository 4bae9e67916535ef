#include "platform/services/ads/creative_image.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE first
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <csetjmp>
#include <cstring>

namespace engine::ads {

namespace {

bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

bool SizeTaken(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
}

std::string SizeProblem(long long w, long long h) {
    return "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, outside 1 to " + std::to_string(kMaxImageSide) + " a side";
}

// libpng's simplified reader: checks every chunk's CRC and the image data's
// length, and gives straight RGBA whatever the file's colour type.
bool DecodePng(std::string_view bytes, DecodedImage& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        error = std::string("the picture cannot be read (") + image.message + ")";
        return false;
    }
    if (!SizeTaken(image.width, image.height)) {
        error = SizeProblem(image.width, image.height);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
        error = std::string("the picture cannot be decoded (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    return true;
}

// libjpeg reports a broken file by calling error_exit, which must not return:
// it jumps back to the decoder's start, where everything is let go.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// Kept free of C++ objects with destructors, because of the long jump.
const char* DecodeJpegInto(const unsigned char* data, unsigned long size, unsigned char* rgba,
                           std::size_t capacity, int* width, int* height, JpegError* error) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&error->manager);
    error->manager.error_exit = JpegFail;
    error->manager.emit_message = JpegQuiet;
    error->message[0] = '\0';
    if (setjmp(error->jump) != 0) {
        jpeg_destroy_decompress(&info);
        return error->message;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return "no picture in the file";
    }
    *width = static_cast<int>(info.image_width);
    *height = static_cast<int>(info.image_height);
    if (rgba == nullptr) {
        // Only the size was asked for.
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    if (info.output_components != 4 || stride * info.output_height > capacity) {
        jpeg_destroy_decompress(&info);
        return "unexpected output layout";
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgba + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return nullptr;
}

bool DecodeJpeg(std::string_view bytes, DecodedImage& out, std::string& error) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    JpegError jpegError;
    int w = 0;
    int h = 0;
    if (const char* problem = DecodeJpegInto(data, size, nullptr, 0, &w, &h, &jpegError)) {
        error = std::string("the picture cannot be read (") + problem + ")";
        return false;
    }
    if (!SizeTaken(w, h)) {
        error = SizeProblem(w, h);
        return false;
    }
    out.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    if (const char* problem =
            DecodeJpegInto(data, size, out.rgba.data(), out.rgba.size(), &w, &h, &jpegError)) {
        error = std::string("the picture cannot be decoded (") + problem + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    return true;
}

}  // namespace

std::optional<DecodedImage> DecodeCreativeImage(std::string_view bytes, std::string* error) {
    std::string reason;
    DecodedImage image;
    bool ok = false;
    if (bytes.empty()) {
        reason = "the picture is empty";
    } else if (bytes.size() > kMaxImageBytes) {
        reason = "the picture has " + std::to_string(bytes.size()) + " bytes, more than the " +
                 std::to_string(kMaxImageBytes) + " allowed";
    } else if (StartsWith(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) {
        ok = DecodePng(bytes, image, reason);
    } else if (StartsWith(bytes, std::string_view("\xFF\xD8\xFF", 3))) {
        ok = DecodeJpeg(bytes, image, reason);
    } else {
        reason = "the answer is not a PNG or JPEG picture";
    }
    if (!ok) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::nullopt;
    }
    return image;
}

}  // namespace engine::ads
