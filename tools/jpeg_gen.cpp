// trelvo_jpeg_gen IN.png OUT.jpg [QUALITY]: a rasterised picture as a JPEG file. Backgrounds are
// opaque; any transparency is laid over black.

#include <cstdio>  // before jpeglib.h, which uses FILE and size_t without including them
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// Closes the file on every return path of writeJpeg. Opening with "wb" empties an existing file; f
// is null if that fails, so the caller tests it.
struct File {
    explicit File(const char* path) : f(std::fopen(path, "wb")) {}
    ~File() {
        if (f) std::fclose(f);
    }
    std::FILE* f;
};

bool writeJpeg(const char* path, const std::vector<png_byte>& rgb, unsigned width, unsigned height,
               int quality) {
    File out(path);
    if (!out.f) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // Must be set before jpeg_create_compress, which already reports errors through it.
    cinfo.err = jpeg_std_error(&jerr);  // reports and exits on a broken stream
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out.f);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the quality tables, so it comes before
    // jpeg_set_quality.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library advances next_scanline itself. The size_t cast keeps the offset from
        // overflowing 32 bits on large pictures.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Tested after jpeg_finish_compress, which flushes the last buffered bytes.
    return std::ferror(out.f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: trelvo_jpeg_gen IN.png OUT.jpg [QUALITY]\n");
        return 2;
    }
    const int quality = argc == 4 ? std::atoi(argv[3]) : 92;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "trelvo_jpeg_gen: %s: %s\n", argv[1], image.message);
        return 1;
    }
    // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 640 x
    // 480 at three bytes is 921600.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    const png_color black{0, 0, 0};
    // Row stride 0 means tightly packed rows, as writeJpeg's width * 3 step expects.
    if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "trelvo_jpeg_gen: %s: %s\n", argv[1], image.message);
        return 1;
    }
    if (!writeJpeg(argv[2], rgb, image.width, image.height, quality)) {
        std::fprintf(stderr, "trelvo_jpeg_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
