#pragma once

// VNC authentication (RFC 6143, 7.2.2): the response to a challenge is the challenge DES-encrypted
// with the password as key, and the view-only password that both servers accept besides the session
// password.

#include "screenshare/EngineSettings.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screenshare {

namespace VNCDes {
// The 16-byte response to a 16-byte challenge: DES in ECB mode over the two blocks, keyed with the
// first 8 bytes of the password's UTF-8 (zero-filled), each byte's bit order reversed (the VNC key
// convention). Empty when the challenge is not 16 bytes long.
std::vector<uint8_t> encrypt(std::span<const uint8_t> challenge, std::string_view password);
} // namespace VNCDes

// The view-only password of a session password: the first 8 hexadecimal digits of
// SHA-256(password + suffix). The suffix is a setting (EngineSettings::viewPasswordSuffix).
std::string derivedViewPassword(std::string_view password, std::string_view suffix = kDefaultViewPasswordSuffix);

} // namespace screenshare
