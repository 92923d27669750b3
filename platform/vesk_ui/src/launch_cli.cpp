/*
 * Parses the arguments into a Command variant or a UsageError. Every option starting with "--" can
 * take its value inline ("--opt=VALUE") or from the next argument. Value options and the
 * replication flags may each appear only once, and flags reject an inline value. After the loop
 * the combinations are checked: help wins, --list-screenshots excludes all else, screenshot
 * options need --screenshot, and the replication flags exclude a screenshot. usage_text gives the
 * matching help text.
 */
#include "vesk_ui/launch_cli.hpp"

#include <charconv>
#include <optional>

namespace vesk_ui::launch {
namespace {

// Accepts 1 to 5 decimal digits and nothing else. "12a", "-5" and "" fail because from_chars must
// consume the whole text. Five digits cap a side at 99999, so uint32 cannot overflow.
std::optional<std::uint32_t> parse_side(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "WxH" of an allowed size.
std::optional<ShotSize> parse_size(std::string_view text) {
  // Splits at the first x or X: "800x600" gives 800 and 600. In "800x600x2" the second side
  // "600x2" fails the full-consume check.
  std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  std::optional<std::uint32_t> w = parse_side(text.substr(0, x));
  std::optional<std::uint32_t> h = parse_side(text.substr(x + 1));
  // shot_size_allowed applies the side and pixel-count limits named in the --size error message.
  if (!w || !h || !shot_size_allowed({*w, *h})) return std::nullopt;
  return ShotSize{*w, *h};
}

UsageError error(std::string message) {
  return UsageError{std::move(message)};
}

}  // namespace

std::variant<Command, UsageError> parse_command_line(std::span<const std::string> args) {
  std::optional<std::string> scene;
  std::optional<std::string> output;
  std::optional<ShotSize> size;
  std::optional<ThemeKind> theme;
  bool list = false;
  bool help = false;
  bool invite = false;
  std::optional<std::string> join;
  bool continue_call = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string> value;
    // Both "--opt VALUE" and "--opt=VALUE".
    std::string_view name = arg;
    // Only "--" arguments are split at the first '='. "--join=a=b" yields the value "a=b", while
    // "-h=1" stays whole and is rejected as unknown.
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = std::string(arg.substr(eq + 1));
    }
    // An inline value wins. Otherwise the next argument is consumed by advancing i, even if it
    // looks like an option: "--output --theme" sets output to "--theme".
    auto take_value = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Reports a repeat using the option name as written before any '='.
    auto once = [&](bool already) -> std::optional<UsageError> {
      if (already) return error(std::string(name) + " is given more than once");
      return std::nullopt;
    };

    if (name == "--screenshot" || name == "--output" || name == "--size" || name == "--theme") {
      bool given = (name == "--screenshot" && scene) || (name == "--output" && output) ||
                   (name == "--size" && size) || (name == "--theme" && theme);
      if (auto e = once(given)) return *e;
      std::optional<std::string> v = take_value();
      if (!v) return error(std::string(name) + " needs a value");
      if (name == "--screenshot") {
        scene = *v;
      } else if (name == "--output") {
        if (v->empty()) return error("--output needs a file path");
        output = *v;
      } else if (name == "--size") {
        size = parse_size(*v);
        if (!size) {
          return error("--size takes WIDTHxHEIGHT, each side between " +
                       std::to_string(kMinShotSide) + " and " + std::to_string(kMaxShotSide) +
                       " pixels and at most " + std::to_string(kMaxShotPixels) +
                       " pixels in all, not \"" + *v + "\"");
        }
      } else if (*v == "dark" || *v == "light") {
        theme = *v == "dark" ? ThemeKind::Dark : ThemeKind::Light;
      } else {
        return error("--theme takes dark or light, not \"" + *v + "\"");
      }
    } else if (name == "--invite" && !value) {
      if (auto e = once(invite)) return *e;
      invite = true;
    } else if (name == "--join") {
      if (auto e = once(join.has_value())) return *e;
      join = take_value();
      if (!join) return error("--join needs an invitation line");
    } else if (name == "--continue-call" && !value) {
      if (auto e = once(continue_call)) return *e;
      continue_call = true;
    } else if (name == "--list-screenshots" && !value) {
      // --list-screenshots and --help may repeat without error.
      list = true;
    } else if ((name == "--help" || name == "-h") && !value) {
      help = true;
    } else {
      return error("unknown option \"" + std::string(arg) + "\"");
    }
  }

  // Help is checked first, so "--help --screenshot x" shows help despite the conflict. Unknown
  // options and repeats were already rejected inside the loop.
  if (help) return Command{ShowHelp{}};
  if (list) {
    if (scene || output || size || theme || invite || join || continue_call) {
      return error("--list-screenshots takes no other option");
    }
    return Command{ListScreenshots{}};
  }
  if (!scene) {
    if (output || size || theme) return error("--output, --size and --theme need --screenshot");
    // Without --screenshot, the window opens carrying the replication flags.
    return Command{OpenWindow{invite, std::move(join), continue_call}};
  }
  if (invite || join || continue_call)
    return error("--invite, --join and --continue-call open the window, not a screenshot");
  ShotRequest request;
  request.scene = scene;
  request.output = output;
  request.size = size;
  // The theme kind is overridden only when --theme was given; otherwise ShotRequest keeps its
  // default.
  if (theme) request.theme.kind = *theme;
  return Command{RenderScreenshot{std::move(request)}};
}

// One line per invocation form, each starting with the program name.
std::string usage_text(std::string_view program) {
  std::string p(program);
  return "usage: " + p + "                 open the window\n" + "       " + p +
         " --invite        open the window and print an invitation line for another copy\n" +
         "       " + p + " --join LINE     open the window, replicating with the copy that " +
         "printed LINE\n" + "       " + p +
         " --continue-call open the window and take over the call another copy on this " +
         "desktop offers\n" + "       " + p +
         " --screenshot NAME [--output PATH] [--size WxH] [--theme dark|light]\n" +
         "                   render one scene into a PNG without a display\n" + "       " + p +
         " --list-screenshots   print the scene names, one per line\n";
}

}  // namespace vesk_ui::launch
