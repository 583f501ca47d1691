#pragma once
// Which mouse button an event is about (the toolkit's event parameter).
#include <cstdint>

enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
