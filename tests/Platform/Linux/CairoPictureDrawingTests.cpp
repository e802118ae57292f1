// Sender logos from outside: a header that claims far more pixels than a few kilobytes hold is refused
// before decoding, a logo is decoded no larger than it is drawn, and decoding stops when its budget
// runs out.
#include "Platform/Linux/CairoPictureDrawing.h"
#include "Platform/Linux/Ownership.h"

#include <array>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string chunk(std::string_view type, std::string_view data) {
    const std::string body = std::string(type) + std::string(data);
    return bigEndian(static_cast<std::uint32_t>(data.size())) + body + bigEndian(crc32(body));
}

std::string zlib(const std::string& data) {
    auto compressor = Ref<GZlibCompressor>::adopt(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9));
    std::string out(data.size() / 100 + 4096, '\0');
    gsize read = 0, written = 0;
    const auto result =
        g_converter_convert(G_CONVERTER(compressor.get()), data.data(), data.size(), out.data(), out.size(),
                            G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
    EXPECT_EQ(result, G_CONVERTER_FINISHED);
    out.resize(written);
    return out;
}

// A valid black PNG of one-bit grey pixels: every row a filter byte and zeros, which deflate
// squeezes about a thousand to one. A comment of `padding` bytes comes before the pixels.
std::string blackPng(std::uint32_t width, std::uint32_t height, std::size_t padding = 0) {
    const std::string header = bigEndian(width) + bigEndian(height) + std::string{1, 0, 0, 0, 0};
    const std::string rows(static_cast<std::size_t>(height) * (1 + (width + 7) / 8), '\0');
    const std::string comment =
        padding ? chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(padding, 'x')) : "";
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + comment + chunk("IDAT", zlib(rows)) +
           chunk("IEND", "");
}

TEST(CairoPictureDrawing, ALogoWhoseHeaderClaimsMorePixelsThanAPictureNeedsIsRefusedUndecoded) {
    const CairoPictureDrawing drawing;
    struct Case {
        std::uint32_t width, height;
        bool drawn;
    };
    for (const auto& [width, height, drawn] :
         {Case{512, 128, true}, Case{4096, 64, true}, Case{2048, 2048, true}, Case{4097, 1, false},
          Case{1, 4097, false}, Case{3000, 3000, false}}) {
        const auto logo = blackPng(width, height);
        SCOPED_TRACE(std::to_string(width) + " × " + std::to_string(height) + ", " +
                     std::to_string(logo.size()) + " bytes");
        EXPECT_EQ(drawing.logoTile(logo).empty(), !drawn);
    }
}

TEST(CairoPictureDrawing, ALogoIsDecodedNoLargerThanThePictureDrawsIt) {
    using Size = PictureDrawing::Size;
    const std::array<std::pair<Size, std::optional<Size>>, 7> cases{{
        {{64, 32}, Size{64, 32}},
        {{512, 128}, Size{256, 128}},
        {{4096, 1024}, Size{256, 256}},
        {{2048, 2048}, Size{256, 256}},
        {{2049, 2048}, std::nullopt},
        {{4097, 16}, std::nullopt},
        {{0, 16}, std::nullopt},
    }};
    for (const auto& [claimed, decoded] : cases)
        EXPECT_EQ(PictureDrawing::logoDecodeSize(claimed.width, claimed.height), decoded)
            << claimed.width << " × " << claimed.height;
}

TEST(CairoPictureDrawing, ALogoNotDecodedWithinItsBudgetIsGivenUp) {
    // More than one piece of input, so the budget is looked at before the decoder has it all.
    const auto logo = blackPng(512, 512, 2 * CairoPictureDrawing::decodePiece);
    ASSERT_GT(logo.size(), CairoPictureDrawing::decodePiece);
    EXPECT_TRUE(CairoPictureDrawing(std::chrono::milliseconds(0)).logoTile(logo).empty());
    EXPECT_FALSE(CairoPictureDrawing().logoTile(logo).empty());
}

} // namespace
} // namespace pelloro
