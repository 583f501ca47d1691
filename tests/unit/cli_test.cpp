// The command-line conventions (--help, --version), the application icon the
// windows carry, and the display backend chosen on Wayland sessions.
#include <gtest/gtest.h>

#include <cstdio>

#include "entry/cli.h"
#include "platform/framework.h"
#include "platform/graphics.h"
#include "platform/gtk/gtk_display_choice.h"

namespace {

// Only a whole argument equal to an option counts, and when there are two, the earlier one
// decides.
TEST(Cli, InfoRequestOfArguments) {
  using app::InfoRequest;
  struct Case {
    std::vector<std::string> args;
    InfoRequest expected;
  } cases[] = {
      {{}, InfoRequest::None},
      {{"--version"}, InfoRequest::Version},
      {{"--help"}, InfoRequest::Help},
      {{"-h"}, InfoRequest::Help},
      {{"--version", "--help"}, InfoRequest::Version},  // the first one wins
      {{"|type=AutoStart|", "--help"}, InfoRequest::Help},
      {{"|type=AutoStart|"}, InfoRequest::None},
      {{"|Type=OpenKeldo|--version|"}, InfoRequest::None},  // inside a parameter text
      {{"--Version"}, InfoRequest::None},
      {{"--versions"}, InfoRequest::None},
      {{"-help"}, InfoRequest::None},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The arguments are joined by spaces so that a failing case is named in the message.
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(app::InfoRequestOf(c.args), c.expected) << joined;
  }
}

// Runs HandleInfoOptions on a command line and gives its status and output.
std::pair<std::optional<int>, std::string> Handle(std::vector<std::string> args) {
  // argv points into the by-value args, which live until Handle returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // A temporary file takes the output so it can be read back after rewinding to its start.
  std::FILE* out = std::tmpfile();
  const auto code = app::HandleInfoOptions(static_cast<int>(argv.size()), argv.data(), out);
  std::string text;
  std::rewind(out);
  for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
  std::fclose(out);
  return {code, text};
}

// --version prints exactly one line, and --help names the parameter forms, the config file and the
// environment variables; both end with code 0.
TEST(Cli, VersionAndHelpAnswerAndEnd) {
  auto [code, text] = Handle({"corvane", "--version"});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, "Corvane 1.00\n");

  std::tie(code, text) = Handle({"corvane", "--help"});
  EXPECT_EQ(code, 0);
  for (const char* part : {"Usage: corvane", "|Type=AutoStart|", "|Type=OpenKeldo|", "|Type=NewAccount|",
                           "ShowDeskIcon", "CreateDeskIcon", "Config.ini", "CORVANE_PLATFORM",
                           "WAYLAND_DISPLAY", "XDG_CACHE_HOME"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

// An empty optional means the command line goes on to the start modes with nothing written; an
// unknown option does not stop it.
TEST(Cli, ParameterCommandLinesGoOnToTheStartModes) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"corvane"}, {"corvane", "|type=AutoStart|"}, {"corvane", "--unknown"}}) {
    auto [code, text] = Handle(args);
    EXPECT_FALSE(code.has_value()) << args.back();
    EXPECT_EQ(text, "");
  }
}

// The folder comes with its trailing slash, and the expected path is the file name appended to it
// directly.
TEST(Cli, UsageNamesTheConfigFileInTheExecutablesFolder) {
  EXPECT_NE(app::UsageText("/usr/lib/corvane/").find("/usr/lib/corvane/Config.ini"), std::string::npos);
}

TEST(Cli, ApplicationIconComesInEachEmbeddedSize) {
  app::UseApplicationIcon();
  std::vector<int32_t> sizes;
  for (const auto& image : platform::application::Icon()) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), image->Height());
    sizes.push_back(image->Width());
  }
  // The global icon is cleared before the size check, so a mismatch still leaves no icon set for
  // later tests.
  platform::application::ResetForTests();
  // Square images in ascending order, from 16 to 48.
  EXPECT_EQ(sizes, (std::vector<int32_t>{16, 24, 32, 48}));
}

// Null stands for unset. An empty wayland value counts as unset; with wayland set, a non-empty
// display gives X11, a null or empty one gives WaylandOnly, and a non-empty gdkBackend keeps
// Default.
TEST(DisplayChoice, WaylandSessionsGoThroughXWayland) {
  using platform::detail::gtkdisplay::Choice;
  struct Case {
    const char* wayland;
    const char* display;
    const char* gdkBackend;
    Choice expected;
  } cases[] = {
      {nullptr, ":0", nullptr, Choice::Default},              // X11 session
      {"", ":0", nullptr, Choice::Default},                   // empty is unset
      {nullptr, nullptr, nullptr, Choice::Default},           // no display: GTK says so
      {"wayland-0", ":0", nullptr, Choice::X11},              // XWayland
      {"wayland-0", nullptr, nullptr, Choice::WaylandOnly},   // no XWayland
      {"wayland-0", "", nullptr, Choice::WaylandOnly},
      {"wayland-0", ":0", "wayland", Choice::Default},        // the user's own choice
      {"wayland-0", ":0", "", Choice::X11},
  };
  // Nulls are printed as "-" so that each failing case is named.
  for (const auto& c : cases)
    EXPECT_EQ(platform::detail::gtkdisplay::ChooseDisplayBackend(c.wayland, c.display, c.gdkBackend),
              c.expected)
        << (c.wayland ? c.wayland : "-") << " " << (c.display ? c.display : "-") << " "
        << (c.gdkBackend ? c.gdkBackend : "-");
}

}  // namespace
