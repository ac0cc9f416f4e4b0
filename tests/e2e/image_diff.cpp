// Compares two PNG screenshots of one screen: they match when both have the same size and at most
// MAX_FRACTION of the pixels differ by more than THRESHOLD in a channel (text rasterised by two
// GL drivers differs in its anti-aliasing, nothing else should).
// usage: vesmora-image-diff A.png B.png [MAX_FRACTION=0.02] [THRESHOLD=40]
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>

namespace {

SDL_Surface* load(const char* path) {
    SDL_Surface* s = IMG_Load(path);
    if (!s) {
        std::fprintf(stderr, "image-diff: cannot read %s: %s\n", path, IMG_GetError());
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vesmora-image-diff A.png B.png [MAX_FRACTION] [THRESHOLD]\n");
        return 2;
    }
    const double maxFraction = argc > 3 ? std::atof(argv[3]) : 0.02;
    const int threshold = argc > 4 ? std::atoi(argv[4]) : 40;
    SDL_Surface* a = load(argv[1]);
    SDL_Surface* b = load(argv[2]);
    if (!a || !b) return 2;
    if (a->w != b->w || a->h != b->h) {
        std::fprintf(stderr, "image-diff: %dx%d against %dx%d\n", a->w, a->h, b->w, b->h);
        return 1;
    }
    long differing = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* pa = static_cast<const Uint8*>(a->pixels) + y * a->pitch;
        const auto* pb = static_cast<const Uint8*>(b->pixels) + y * b->pitch;
        for (int x = 0; x < a->w * 4; x += 4) {
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(pa[x + c]) - int(pb[x + c])) > threshold;
            differing += differs;
        }
    }
    const double fraction = double(differing) / (double(a->w) * a->h);
    std::printf("image-diff: %s: %.4f of the pixels differ (at most %.4f)\n", argv[1], fraction, maxFraction);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
    return fraction <= maxFraction ? 0 : 1;
}
