// tessaly-icon: writes the application icon as a PNG of the asked size (a packaging step).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/Png.h"
#include "packaging/IconPainter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tessaly-icon SIZE FILE   (SIZE from 16 to 1024 pixels)\n", stderr);
        return 2;
    }
    char* end = nullptr;
    long size = std::strtol(argv[1], &end, 10);
    // strtol stops at the first character it cannot use, so "64px" fails the end test; an empty
    // argument converts to 0 and fails the range test. The upper bound also keeps the later cast
    // to int lossless.
    if (*end != '\0' || size < 16 || size > 1024) {
        std::fprintf(stderr, "tessaly-icon: bad size %s\n", argv[1]);
        return 2;
    }
    engine::PngImage image;
    image.width = image.height = static_cast<int>(size);
    tessaly::packaging::PaintAppIcon(image.rgba, image.width);
    // Exit status 1 means the write failed; 2 means bad arguments.
    if (!engine::WritePng(argv[2], image)) {
        std::fprintf(stderr, "tessaly-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
