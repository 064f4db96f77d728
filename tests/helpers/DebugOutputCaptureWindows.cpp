/*
 * Captures nothing, and Supported returns false so that callers can tell this from silence.
 */
#include "DebugOutputCapture.h"

namespace zelk::test {

DebugOutputCapture::DebugOutputCapture() = default;
DebugOutputCapture::~DebugOutputCapture() = default;
bool DebugOutputCapture::Supported() { return false; }
std::vector<std::wstring> DebugOutputCapture::Texts() const { return {}; }

}  // namespace zelk::test
