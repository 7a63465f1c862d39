// checkasm-style agreement of the vectorised converters with the models of
// their per-sample arithmetic, on random and extreme samples (seed printed).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/frontend/colour_convert_simd.h"

namespace txw2 {
namespace {

constexpr int16_t kExtremes[] = {-32768, -32767, -4097, -4096, -33, -32, -31, -1, 0,
                                 1, 31, 32, 4064, 4095, 4096, 32766, 32767};

struct Samples {
  std::mt19937 random;
  explicit Samples(uint32_t seed) : random(seed) {}
  // Half of the samples from the extremes, the rest uniform over 16 bits.
  int16_t Next() {
    if (random() % 2 == 0) return kExtremes[random() % std::size(kExtremes)];
    return static_cast<int16_t>(random());
  }
  std::vector<int16_t> Line(int32_t count) {
    std::vector<int16_t> line(static_cast<size_t>(count));
    for (auto& s : line) s = Next();
    return line;
  }
};

uint32_t PrintedSeed() {
  const uint32_t seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  return seed;
}

constexpr uint8_t kGuard = 0x5A;

TEST(ColourSimd, ThreeComponentGroupsMatchTheModel) {
  const uint32_t seed = PrintedSeed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Samples samples(seed);
  for (int32_t shift = 0; shift <= 2; ++shift) {
    for (int32_t rowCount : {1, 2, 4}) {
      for (int32_t columns = 4; columns <= 44; columns += 4) {
        SCOPED_TRACE(testing::Message() << "shift " << shift << " rows " << rowCount << " columns " << columns);
        std::vector<std::vector<int16_t>> luma;
        for (int32_t i = 0; i < rowCount; ++i) luma.push_back(samples.Line(columns));
        // Chroma lines exactly as long as the columns need: a read past them shows under ASan.
        const int32_t chroma = (columns + (1 << shift) - 1) >> shift;
        const std::vector<int16_t> c1 = samples.Line(chroma), c2 = samples.Line(chroma);
        std::vector<std::vector<uint8_t>> vector(4, std::vector<uint8_t>(3 * columns + 8, kGuard));
        std::vector<std::vector<uint8_t>> model = vector;
        const int16_t* lumaRows[4] = {};
        uint8_t* vectorRows[4] = {};
        uint8_t* modelRows[4] = {};
        for (int32_t i = 0; i < rowCount; ++i) {
          lumaRows[i] = luma[i].data();
          vectorRows[i] = vector[i].data();
          modelRows[i] = model[i].data();
        }
        ColourRowsVector(ColourRows{lumaRows, vectorRows, rowCount, c1.data(), c2.data(), shift}, columns);
        ColourRowsVectorModel(ColourRows{lumaRows, modelRows, rowCount, c1.data(), c2.data(), shift}, columns);
        // Whole buffers, past the last pixel included: the guard must survive.
        ASSERT_EQ(vector, model);
        for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(vector[i].back(), kGuard);
      }
    }
  }
}

TEST(ColourSimd, GreyGroupsMatchTheModel) {
  const uint32_t seed = PrintedSeed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Samples samples(seed);
  for (int32_t count = 8; count <= 96; count += 8) {
    const std::vector<int16_t> line = samples.Line(count);
    std::vector<uint8_t> vector(static_cast<size_t>(count) + 8, kGuard), model = vector;
    GreyRowVector(line.data(), count, vector.data());
    GreyRowVectorModel(line.data(), count, model.data());
    ASSERT_EQ(vector, model) << "count " << count;
  }
}

// The model's saturation points, stated once by hand.
TEST(ColourSimd, ModelSaturatesAtTheEnds) {
  const int16_t y[4] = {-4096, 4064, 32767, -32768};
  const int16_t zero[4] = {};
  uint8_t out[12];
  const int16_t* luma[1] = {y};
  uint8_t* rows[1] = {out};
  ColourRowsVectorModel(ColourRows{luma, rows, 1, zero, zero, 0}, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}));
  uint8_t grey[4];
  GreyRowVectorModel(y, 4, grey);
  EXPECT_EQ(std::vector<uint8_t>(grey, grey + 4), (std::vector<uint8_t>{0, 255, 255, 0}));
}

}  // namespace
}  // namespace txw2
