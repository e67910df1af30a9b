#pragma once
// The moment the logger's tests write at, and the daily file it names.

#include "platform/clock.h"

constexpr platform::LocalDateTime kMorningOfThe9th = {2024, 3, 9, 8, 5, 7};
constexpr char kDayFile[] = "2024-03-09.txt";
