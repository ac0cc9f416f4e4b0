// Hand rules of the match: checkIsHu against a plain recursive decomposition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "mahjong/Card.h"
#include "mahjong/Controller.h"

namespace {

constexpr size_t kHands = 1024;

using Hand = std::vector<Card*>;

// Cards live for the whole run; the pool is never drained here.
Card* card(unsigned n) { return Card::create(n); }

std::vector<unsigned> wallTiles() {
    std::vector<unsigned> w;
    for (unsigned n = 1; n <= 34; ++n)
        for (int k = 0; k < 4; ++k) w.push_back(n);
    return w;
}

// Random draws from a full wall; one in four is rebuilt as two sets and a pair
// so that the winning path is measured too.
std::vector<Hand> randomHands(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    auto wall = wallTiles();
    std::vector<Hand> hands;
    for (size_t i = 0; i < kHands; ++i) {
        std::vector<unsigned> tiles;
        if (i % 4 == 0) {
            const unsigned s = rng() % 3, v = rng() % 7, p = rng() % 34 + 1, t = rng() % 34 + 1;
            tiles = {s * 9 + v + 1, s * 9 + v + 2, s * 9 + v + 3, t, t, t, p, p};
        } else {
            std::shuffle(wall.begin(), wall.end(), rng);
            tiles.assign(wall.begin(), wall.begin() + 8);
        }
        tiles.resize(size);
        std::sort(tiles.begin(), tiles.end());
        Hand h;
        for (unsigned n : tiles) h.push_back(card(n));
        hands.push_back(std::move(h));
    }
    return hands;
}

const std::vector<Hand>& hands8() {
    static const auto h = randomHands(8, 1);
    return h;
}

// Baseline: counts per tile index, then sets (pung or chow of a suit) plus one pair.
bool decompose(std::array<int, 34>& cnt, int sets, bool pair) {
    int i = 0;
    while (i < 34 && cnt[i] == 0) ++i;
    if (i == 34) return sets == 0 && pair;
    if (sets > 0 && cnt[i] >= 3) {
        cnt[i] -= 3;
        const bool ok = decompose(cnt, sets - 1, pair);
        cnt[i] += 3;
        if (ok) return true;
    }
    if (!pair && cnt[i] >= 2) {
        cnt[i] -= 2;
        const bool ok = decompose(cnt, sets, true);
        cnt[i] += 2;
        if (ok) return true;
    }
    if (sets > 0 && i < 27 && i % 9 <= 6 && cnt[i + 1] > 0 && cnt[i + 2] > 0) {
        --cnt[i], --cnt[i + 1], --cnt[i + 2];
        const bool ok = decompose(cnt, sets - 1, pair);
        ++cnt[i], ++cnt[i + 1], ++cnt[i + 2];
        if (ok) return true;
    }
    return false;
}

bool baselineIsHu(const Hand& h) {
    if (h.size() != 8) return false;
    std::array<int, 34> cnt{};
    for (const Card* c : h) ++cnt[c->getIndex()];
    return decompose(cnt, 2, false);
}

void BM_CheckIsHu(benchmark::State& state) {
    const auto& hands = hands8();
    Controller c;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.checkIsHu(hands[i], 0));
        i = (i + 1) % kHands;
    }
}
BENCHMARK(BM_CheckIsHu);

void BM_BaselineDecomposition(benchmark::State& state) {
    const auto& hands = hands8();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(baselineIsHu(hands[i]));
        i = (i + 1) % kHands;
    }
}
BENCHMARK(BM_BaselineDecomposition);

void BM_CheckCanHu(benchmark::State& state) {
    static const auto hands = randomHands(7, 2);
    static std::vector<Card*> offers = [] {
        std::vector<Card*> v;
        for (size_t i = 0; i < kHands; ++i) v.push_back(card(static_cast<unsigned>(i % 34 + 1)));
        return v;
    }();
    Controller c;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.checkCanHu(hands[i], 0, offers[(i * 7) % kHands]));
        i = (i + 1) % kHands;
    }
}
BENCHMARK(BM_CheckCanHu);

void BM_CalcScore(benchmark::State& state) {
    Controller c;
    std::vector<Hand> wins;
    for (const auto& h : hands8())
        if (c.checkIsHu(h, 0)) wins.push_back(h);
    if (wins.empty()) {
        state.SkipWithError("no winning hands");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.calcScore(wins[i]));
        i = (i + 1) % wins.size();
    }
    state.counters["winning_hands"] = static_cast<double>(wins.size());
}
BENCHMARK(BM_CalcScore);

// A deal: a new wall and the 15 tiles handed out at the start of a match.
void BM_Deal(benchmark::State& state) {
    Controller c;
    for (auto _ : state) {
        c.riffleCard();
        unsigned sum = 0;
        for (int k = 0; k < 15; ++k) sum += c.getCard();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Deal);

}  // namespace

int main(int argc, char** argv) {
    // The tile sheet is read from the source tree's resources.
    auto* files = ve::FileUtils::getInstance();
    files->setResourceRoot((std::filesystem::path(VESMORA_SOURCE_DIR) / "resources").string());
    files->setSearchPaths({"MaJiang"});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
