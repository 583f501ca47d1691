// What the e2e probes share: their start on the GTK backend and their channel
// to the harness (harness/probe.py), one command a line on stdin, one event
// a line on stdout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace probe {

// One event, flushed at once: the harness waits for it line by line.
inline void Report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Starts the platform on the GTK backend, as a program of its own (no
// single-instance rule); reports "no display" when it cannot.
inline bool StartGtk() {
  platform::InitOptions options;
  options.backend = "gtk";
  options.registerInstance = false;
  if (platform::Initialize(options)) return true;
  Report("no display");
  return false;
}

// The command lines, read on a thread of their own and handed to the
// window's thread: each line posts `message` to the window, whose procedure
// takes what waits (all at once, or one line a message).
class Commands {
 public:
  // Starts reading stdin for good (the thread lives as long as the process).
  // When the input ends, `atEnd` (unless empty) comes as a last command, so a
  // probe whose harness has gone can end itself.
  void Listen(platform::Hwnd target, uint32_t message, std::string atEnd = {}) {
    std::thread([this, target, message, atEnd] {
      std::string line;
      while (std::getline(std::cin, line)) Push(target, message, line);
      if (!atEnd.empty()) Push(target, message, atEnd);
    }).detach();
  }

  std::deque<std::string> TakeAll() {
    std::deque<std::string> lines;
    std::lock_guard lock(mutex_);
    lines.swap(lines_);
    return lines;
  }

  bool TakeOne(std::string& line) {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
  }

 private:
  void Push(platform::Hwnd target, uint32_t message, const std::string& line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    platform::PostMessage(target, message, 0, 0);
  }

  std::mutex mutex_;
  std::deque<std::string> lines_;
};

}  // namespace probe
