// DES and VNC authentication against published answers: a wrong table anywhere in the DES breaks all
// of these.
#include "screenshare/Crypto.h"
#include "screenshare/Des.h"
#include "screenshare/VncAuth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

using namespace screenshare;

namespace {
// Renders each byte as two lowercase hex digits; the three-char buffer holds the two digits plus
// the terminator snprintf writes, so results compare directly against strings such as
// "85e813540f0ab405".
std::string hex(std::span<const uint8_t> bytes)
{
    std::string text;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

std::vector<uint8_t> counting(size_t n)
{
    // Fills the bytes 0, 1, 2 … n-1; iota on uint8_t would wrap after 255, which the sizes used
    // here (15 and 16) never reach.
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}
} // namespace

TEST(Des, FipsKnownAnswerAndInverse)
{
    Des des({0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1});
    Des::Block plain{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    Des::Block cipher = des.encrypt(plain);
    EXPECT_EQ(hex(cipher), "85e813540f0ab405");
    // Decrypting the known ciphertext under the same key must give back the plaintext, which
    // checks the inverse direction as well.
    EXPECT_EQ(des.decrypt(cipher), plain);
}

TEST(VncDes, ResponseUsesTheVncKeyConvention)
{
    auto challenge = counting(16);
    EXPECT_EQ(hex(VNCDes::encrypt(challenge, "secret12")), "adcfb66eea4b1c60bd19e881dfc0b94e");
    // Only the first 8 bytes of the password count.
    EXPECT_EQ(VNCDes::encrypt(challenge, "secret12 and more"), VNCDes::encrypt(challenge, "secret12"));
    // A short password is zero-filled, so it differs from any longer one.
    EXPECT_NE(VNCDes::encrypt(challenge, "secret"), VNCDes::encrypt(challenge, "secret12"));
    // A challenge one byte short of 16 gives an empty response rather than a partial one.
    EXPECT_TRUE(VNCDes::encrypt(counting(15), "secret12").empty());
}

TEST(VncDes, ConstantTimeEqualNeedsSameNonEmptyLength)
{
    auto challenge = counting(16);
    auto expected = VNCDes::encrypt(challenge, "pw");
    auto response = expected;
    EXPECT_TRUE(constantTimeEqual(response, expected));
    response[15] ^= 1;
    EXPECT_FALSE(constantTimeEqual(response, expected));
    // Two empty inputs count as unequal, so an empty expected value can never be matched.
    EXPECT_FALSE(constantTimeEqual(std::vector<uint8_t>{}, std::vector<uint8_t>{}));
    // The same first 8 bytes with a different length still fails.
    EXPECT_FALSE(constantTimeEqual(expected, std::span(expected).first(8)));
}

TEST(ViewPassword, FirstEightHexDigitsOfSaltedDigest)
{
    std::string view = derivedViewPassword("secret12", "abcde");
    // The password and suffix are joined before hashing: "secret12" + "abcde" is hashed and only
    // the first 8 hex characters are kept.
    EXPECT_EQ(view, sha256Hex("secret12abcde").substr(0, 8));
    EXPECT_EQ(view.size(), 8u);
    EXPECT_EQ(view.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(derivedViewPassword("secret12", "abcdf"), view);
    EXPECT_EQ(derivedViewPassword("secret12"), derivedViewPassword("secret12", kDefaultViewPasswordSuffix));
}

TEST(SecureRandom, GivesRequestedFreshBytes)
{
    auto a = secureRandomBytes(16), b = secureRandomBytes(16);
    ASSERT_EQ(a.size(), 16u);
    // Two 16-byte draws coming out equal is possible only by extreme chance, so inequality is
    // taken as freshness.
    EXPECT_NE(a, b);
}
