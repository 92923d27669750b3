/*
 * Turns the program's own command line into one action: print help, list screenshot scenes, render
 * one screenshot, or open the window. run parses the arguments and dispatches; run_or_exit
 * supplies the process's arguments and exits with a nonzero status. open_window builds the window
 * settings from the LaunchDescription, opens the document store, optionally starts replication,
 * and builds the root widget before running the window loop. Teardown follows a fixed order: stop
 * blob fetching, destroy the widgets, then persist one last time.
 */
#include "vesk_ui/launch.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <variant>

#include "vesk_ui/launch_cli.hpp"
#include "vesk_ui/launch_replication.hpp"
#include "vesk_ui/sdl_window.hpp"

namespace vesk_ui::launch {
namespace {

// Exit status for command-line mistakes, kept apart from the 1 used for failures after parsing
// succeeded.
constexpr int kUsageStatus = 2;

// A renderer that returns nullopt means success; an error string or a missing renderer both give
// status 1.
int render_screenshot(const LaunchDescription& d, const ShotRequest& request, std::ostream& err) {
  if (!d.render_screenshot) {
    err << "this program renders no screenshots\n";
    return 1;
  }
  if (std::optional<std::string> error = d.render_screenshot(request)) {
    err << "screenshot failed: " << *error << "\n";
    return 1;
  }
  return 0;
}

int open_window(const LaunchDescription& d, const OpenWindow& request, const std::string& program,
                std::ostream& out, std::ostream& err) {
  sdl::WindowSettings settings;
  settings.title = program;
  settings.application_id = d.application_id;
  settings.continue_call = request.continue_call;
  if (d.default_window_size) {
    WindowSize size = d.default_window_size();
    settings.width = size.width;
    settings.height = size.height;
  }
  settings.fullscreen = d.options.fullscreen;
  settings.always_on_top = d.options.always_on_top;
  settings.resizable = d.options.resizable;
  settings.high_dpi = d.options.high_dpi;
  // Vsync stays on unless the description supplies launch_flag and it returns false.
  settings.vsync = d.launch_flag ? d.launch_flag() : true;

  App app(d.application_id);
  if (d.register_actions) d.register_actions(app);
  settings.action_registry = &app.action_registry();
  // Each session writes as an actor of its own, as replicated documents expect.
  crdt::ActorId actor = crdt::ActorId::random();
  // open_state lets the description choose how the store is opened; otherwise persist::open is
  // used with default options.
  persist::DocumentStore state = d.open_state ? d.open_state(actor, persist::PersistOptions{})
                                              : persist::open(actor, persist::PersistOptions{});
  DocumentReplication::Started started = DocumentReplication::start(
      state, {request.invite, request.join}, program, out, err, sdl::wake_window_loop);
  // A nonzero status means a requested replication failed, so no widget is built; status 0 with a
  // null replication means the window runs without it.
  if (started.status != 0) return started.status;
  // Declared after the store it replicates, so that it goes first.
  std::unique_ptr<DocumentReplication> replication = std::move(started.replication);
  // The lambda captures replication by reference; this is sound only because run_window returns
  // before replication goes out of scope.
  if (replication) settings.between_frames = [&] { return replication->drain(); };
  // A missing build_app and a build_app that returns null are both reported as "no window".
  std::unique_ptr<Widget> root = d.build_app ? d.build_app() : nullptr;
  if (!root) {
    err << "this program has no window\n";
    return 1;
  }

  // The store retries a failed write with the next change; meanwhile, and while another copy
  // holds the document, the window says so.
  settings.notices = [&state] { return persist::status_lines(state.status()); };
  // Writes the store first and only then publishes local changes to peers, when replicating.
  sdl::PersistFn persist = [&] {
    state.persist();
    if (replication) replication->publish_local();
  };
  std::optional<sdl::WindowError> error =
      sdl::run_window(settings, *root, state.document(), persist);
  // The widgets' threads may wait for a blob from a peer; they are joined as the widgets go.
  if (replication) replication->stop_fetching();
  root.reset();
  // Runs even when run_window reported an error, so changes made up to teardown, including during
  // widget destruction, are saved.
  persist();
  if (error) {
    err << error->message << "\n";
    return 1;
  }
  return 0;
}

// Reads the NUL-separated argv of this process. For example, "app\0--help\0" gives {"app",
// "--help"}; the trailing NUL adds no empty entry because the loop stops at the end. An unreadable
// file gives an empty vector.
std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace

// Usage errors print the message and the usage text to err and return 2. Help and the scene list
// go to out and return 0.
int run(const LaunchDescription& d, const std::string& program, std::span<const std::string> args,
        std::ostream& out, std::ostream& err) {
  std::variant<Command, UsageError> parsed = parse_command_line(args);
  if (const UsageError* usage = std::get_if<UsageError>(&parsed)) {
    err << program << ": " << usage->message << "\n" << usage_text(program);
    return kUsageStatus;
  }
  const Command& command = std::get<Command>(parsed);
  if (std::holds_alternative<ShowHelp>(command)) {
    out << usage_text(program);
    return 0;
  }
  if (std::holds_alternative<ListScreenshots>(command)) {
    for (const std::string& name : d.screenshot_scenes) out << name << "\n";
    out.flush();
    // Reports 1 when writing the scene names to out failed.
    return out ? 0 : 1;
  }
  if (const RenderScreenshot* shot = std::get_if<RenderScreenshot>(&command)) {
    return render_screenshot(d, shot->request, err);
  }
  return open_window(d, std::get<OpenWindow>(command), program, out, err);
}

void run_or_exit(const LaunchDescription& description) {
  std::vector<std::string> args = own_command_line();
  // Fallback name, used when the command line could not be read.
  std::string program = "program";
  if (!args.empty()) {
    program = args.front();
    // Keeps only the part after the last slash, so "/usr/bin/app" becomes "app".
    if (std::size_t slash = program.rfind('/'); slash != std::string::npos)
      program = program.substr(slash + 1);
    args.erase(args.begin());
  }
  int status = run(description, program, args, std::cout, std::cerr);
  std::cout.flush();
  // A zero status returns to the caller instead of exiting.
  if (status != 0) std::exit(status);
}

}  // namespace vesk_ui::launch
