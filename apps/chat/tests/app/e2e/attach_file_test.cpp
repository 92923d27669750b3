// The program itself in a real window under Xvfb: a press on the composer's attach button lists
// a real attachment directory, a press on a picture's row shares it, and the message shows the
// picture in the list, is in the document after the program has closed, and shows it again
// after a restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data_dir.hpp"
#include "app/draw/composer_layout.hpp"
#include "app/panes/attachment_picker.hpp"
#include "doc/message_readers.hpp"
#include "doc/readers.hpp"
#include "media/demo_pictures.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"
#include "vesk_ui/persist.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::TempDir;
using vesk_ui::testing::wait_until;
using vesk_ui::testing::XClient;

// The picture's size, also checked against the width and height stored with the shared message.
constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 120;

// A picture of one colour the window paints nowhere else.
void write_magenta_png(const std::filesystem::path& path) {
  std::vector<std::uint8_t> rgba;
  // Four RGBA bytes per pixel: 240 × 120 = 28 800 pixels, 115 200 bytes.
  for (int i = 0; i < kPictureWidth * kPictureHeight; ++i)
    rgba.insert(rgba.end(), {255, 0, 255, 255});
  const auto png = media::encode_png(rgba, kPictureWidth, kPictureHeight);
  ASSERT_TRUE(png.has_value());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// How many pixels of the window are the picture's magenta.
int magenta_pixels(const std::string& display, Window window) {
  // Custom deleters release the display and the image on every return path.
  struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
  };
  std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(display.c_str()));
  if (!d) return 0;
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(d.get(), window, 0, 0, 1280, 800, AllPlanes, ZPixmap));
  if (!image) return 0;
  int count = 0;
  for (int y = 0; y < 800; y += 2) {
    for (int x = 0; x < 1280; x += 2) {
      // Only the low 24 bits are compared, so anything in the upper bits of a pixel cannot stop a
      // match.
      const unsigned long p = XGetPixel(image.get(), x, y) & 0xFFFFFF;
      if (p == 0xFF00FF) ++count;
    }
  }
  return count;
}

struct SharedPicture {
  std::string author;
  std::string name;
  std::uint32_t w = 0, h = 0;
  std::string blob;
};

// Reopens the stored document under a fresh random actor. Walks every channel's messages and keeps
// only those whose attachment holds the `Image` alternative.
std::vector<SharedPicture> shared_pictures(const std::filesystem::path& data) {
  vesk_ui::persist::DocumentStore store =
      vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, document_path(data));
  std::vector<SharedPicture> out;
  for (const doc::Channel& channel : doc::list_channels(store.document())) {
    for (const doc::ChatMessage& m : doc::load_messages(store.document(), channel.id)) {
      if (!m.attachment) continue;
      if (const auto* image = std::get_if<doc::Attachment::Image>(&m.attachment->value)) {
        out.push_back({m.author, image->name, image->w, image->h, image->blob});
      }
    }
  }
  return out;
}

class AttachFile : public ::testing::Test {
 protected:
  // Skips rather than fails when xdotool or a virtual display is missing. The attachment directory
  // gets the picture and a text file, so the picker lists two rows.
  void SetUp() override {
    if (!vesk_ui::testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    server_ = std::make_unique<vesk_ui::testing::XvfbServer>("1280x800x24");
    if (!server_->ok()) GTEST_SKIP() << "no virtual display: " << server_->problem();
    ASSERT_FALSE(data_.path().empty());
    ASSERT_FALSE(files_.path().empty());
    write_magenta_png(files_.path() / "swatch.png");
    std::ofstream(files_.path() / "readme.txt") << "read me";
  }

  ProgramRun::Options options() const {
    // No extra arguments; the environment points the picker at `files_` and the data home under
    // `data_`, where the blob is looked for later.
    return {{},
            {"VESK_CHAT_ATTACH_DIR=" + files_.path().string(),
             "XDG_DATA_HOME=" + (data_.path() / "xdg").string()}};
  }
  const std::string& display() const { return server_->display(); }

  // Waits until the pixel at (640, 760) is no longer 0, taken as the first painted frame.
  std::optional<Window> painted_window() {
    const std::optional<Window> found = testing::find_program_window(display(), 30s);
    if (!found) return std::nullopt;
    XClient x(display());
    if (!wait_until([&] { return x.pixel(*found, 640, 760).value_or(0) != 0; }, 30s)) {
      return std::nullopt;
    }
    return found;
  }

  bool click(Window window, vesk_ui::Point at) {
    // Moves relative to the window and clicks button 1; the coordinates are cut to whole pixels.
    return testing::xdotool(
        display(), {"mousemove", "--window", std::to_string(window), std::to_string(int(at.x)),
                    std::to_string(int(at.y)), "click", "1"});
  }

  std::unique_ptr<vesk_ui::testing::XvfbServer> server_;
  TempDir data_;
  TempDir files_;
};

TEST_F(AttachFile, APickedPictureIsSharedShownAndKeptAcrossARestart) {
  const vesk_ui::Theme theme = vesk_ui::Theme::dark();
  // The attach button and the picker rows come from the program's own layout functions, so the
  // clicks follow any change to that layout.
  const vesk_ui::Rect bar = main_composer_rect(316, 1280, 800, 1.0, 18);
  const vesk_ui::Rect attach = *composer_bar_layout(bar, theme, true).attach;
  // The two files listed, "readme.txt" first: the picture is the second row.
  const AttachmentPickerLayout picker = attachment_picker_layout(bar, {0, 0, 1280, 800}, 1.0, 2);
  const vesk_ui::Rect thumbnail = picker.thumbnail(1);
  // Probes 4 units inside the thumbnail's left edge, at its vertical centre.
  const vesk_ui::Point thumbnail_probe{thumbnail.x0 + 4, thumbnail.center().y};
  {
    ProgramRun run(display(), data_.path(), options());
    ASSERT_TRUE(run.started());
    const std::optional<Window> window = painted_window();
    ASSERT_TRUE(window.has_value()) << "the window painted no frame";
    XClient x(display());
    // Before anything is shared no magenta shows at all, so a later count above 2000 can only come
    // from the picture.
    ASSERT_EQ(magenta_pixels(display(), *window), 0);
    ASSERT_TRUE(click(*window, attach.center()));
    // Listed: the picture's row shows its thumbnail box, in the panels' own colour.
    ASSERT_TRUE(wait_until(
        [&] {
          return x.pixel(*window, int(thumbnail_probe.x), int(thumbnail_probe.y)) ==
                 theme.panel_bg.to_rgb();
        },
        30s))
        << "the picker did not list the directory";
    ASSERT_TRUE(click(*window, picker.row(1).center()));
    // A press outside the picker (on the empty header) closes it, whether or not the import is
    // done; the shared picture then shows in the list.
    ASSERT_TRUE(click(*window, {700, 30}));
    ASSERT_TRUE(wait_until([&] { return magenta_pixels(display(), *window) > 2000; }, 30s))
        << "the shared picture did not appear in the message list";
    ASSERT_TRUE(x.request_close(*window));
    ASSERT_TRUE(run.wait_for_clean_exit(30s)) << "the program did not close cleanly";
  }
  // Read after a clean exit, so the document on disk holds everything the run stored.
  const std::vector<SharedPicture> shared = shared_pictures(data_.path());
  ASSERT_EQ(shared.size(), 1u) << "the shared picture is not in the document";
  EXPECT_EQ(shared[0].name, "swatch.png");
  EXPECT_EQ(shared[0].w, std::uint32_t(kPictureWidth));
  EXPECT_EQ(shared[0].h, std::uint32_t(kPictureHeight));
  // `rfind` from position 0 tests that the author id begins with "u_".
  EXPECT_EQ(shared[0].author.rfind("u_", 0), 0u) << shared[0].author;
  // The blob field names a file in the data home's blob directory.
  EXPECT_TRUE(std::filesystem::exists(data_.path() / "xdg" / "vdoc" / "blobs" / shared[0].blob));

  {
    ProgramRun run(display(), data_.path(), options());
    ASSERT_TRUE(run.started());
    const std::optional<Window> window = painted_window();
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(wait_until([&] { return magenta_pixels(display(), *window) > 2000; }, 30s))
        << "the picture did not show again after the restart";
    XClient x(display());
    ASSERT_TRUE(x.request_close(*window));
    ASSERT_TRUE(run.wait_for_clean_exit(30s));
  }
  // The restart showed the picture without adding a second shared message.
  EXPECT_EQ(shared_pictures(data_.path()).size(), 1u);
}

}  // namespace
}  // namespace chat::app
