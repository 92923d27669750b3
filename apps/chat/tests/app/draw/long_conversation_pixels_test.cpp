// A conversation of 40,000 messages scrolled from its oldest message to its newest draws, at each
// sampled scroll offset, exactly the pixels the window drew before the list kept its rows between
// frames: the reference images in long_conversation/ were drawn by the list that measured every
// row on every frame. The same offsets are also opened each in a new window, where only the rows
// under the view are measured.
//
// The images hold this machine's fonts. A canary text drawn first tells another font set apart;
// the test is skipped there. VESK_WRITE_LIST_REFERENCE=1 writes the images instead of comparing.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vesk_ui/shot_frame.hpp>

#include "app/screenshot_scenes.hpp"
#include "doc/message_writers.hpp"
#include "doc/seeds.hpp"
#include "doc/structure_writers.hpp"

namespace chat::app {
namespace {

const std::filesystem::path kReferences = VESK_LIST_REFERENCE_DIR;
constexpr int kMessages = 40'000;
constexpr vesk_ui::ShotSize kSize{720, 560};

// Scroll offsets from the newest message up, as the list keeps them: the top, through the
// middle, to the newest message.
const std::vector<double> kOffsets = {1e12, 2'673'000, 2'000'000, 1'100'000, 90'000, 2'500, 0};
// The message list between the header and the composer, whose caret blinks by the clock.
constexpr int kListTop = 61, kListBottom = 466;

bool writing() {
  const char* v = std::getenv("VESK_WRITE_LIST_REFERENCE");
  return v && std::string(v) == "1";
}

// Runs of one to four messages by one author, now and then a pause that starts a new group;
// short and long texts, some over several lines; replies, reactions, edits and mentions.
void write_long_conversation(crdt::Document& doc) {
  doc::seed_demo_content(doc);
  doc::put_channel(doc, "c_long", "ws_acme", "cat_acme_main", "long", "", doc::ChannelKind::Text,
                   9);
  const char* const authors[] = {"u_maya", "u_jonas", "u_priya", "u_tomas", "u_me"};
  std::int64_t ts = 1782000000;
  std::string last_top;
  for (int i = 0; i < kMessages; ++i) {
    doc::NewMessage m;
    m.author = authors[(i / (1 + i % 4)) % 5];
    ts += i % 29 == 0 ? 900 : 40;
    m.ts = ts;
    switch (i % 6) {
      case 0:
        m.text = "Note " + std::to_string(i) +
                 ": the tile grid keeps its rhythm when the window narrows, and the filmstrip "
                 "wraps under the stage instead of shrinking every tile to a stamp.";
        break;
      case 1:
        m.text = "ok " + std::to_string(i);
        break;
      case 2:
        m.text = "Line one of " + std::to_string(i) + "\nline two\nand a third \U0001F389";
        break;
      case 3:
        m.text = "Checked " + std::to_string(i) + " against the notes, looks right to me.";
        break;
      case 4:
        m.text = "";  // an empty text: only the parts around it
        m.reactions = {{"\U0001F44D", {"u_maya"}}};
        break;
      default:
        m.text = std::string(static_cast<std::size_t>(i % 120) + 20, 'w') + " " + std::to_string(i);
    }
    if (i % 13 == 0) m.reactions = {{"\U0001F525", {"u_me", "u_jonas"}}, {"\u2764", {"u_priya"}}};
    if (i % 17 == 0) m.edited = true;
    if (i % 23 == 0) {
      m.text += " @Me";
      m.mentions = {actions::Mention{"u_me", m.text.size() - 3, 3, false}};
    }
    if (i % 9 == 5 && !last_top.empty()) m.parent = last_top;
    const std::string id = "m_long_" + std::to_string(i);
    doc::insert_message(doc, "c_long", id, m);
    if (!m.parent) last_top = id;
  }
}

struct Window {
  std::unique_ptr<ChatApp> app = screenshot_app();
  vesk_ui::ShotFrame frame{vesk_ui::shot_theme({}), kSize};

  explicit Window(const crdt::Bytes& file) {
    frame.document() = std::move(crdt::Document::load(file).value());
    apply_scene(*app, "narrow");
    app->view.current_conversation = "c_long";
  }
  vesk_ui::Scene& draw_at(double offset) {
    app->scroll_offset = offset;
    app->follow_latest = offset == 0;
    frame.sync(*app);
    EXPECT_FALSE(frame.layout(*app).has_value());
    frame.draw(*app);
    frame.scene().flush();
    return frame.scene();
  }
};

struct Difference {
  std::size_t pixels = 0;
  int x = -1, y = -1;
};

// The list's part of the scene, as an image of its own.
cairo_surface_t* list_image(vesk_ui::Scene& scene) {
  cairo_surface_t* image = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(kSize.width), kListBottom - kListTop);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_surface(cr, scene.surface(), 0, -kListTop);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  return image;
}

// Pixels of `actual` that differ from the image at `path` (all of them when it cannot be read or
// is of another size).
Difference compare(cairo_surface_t* actual, const std::filesystem::path& path) {
  Difference d;
  cairo_surface_t* expected = cairo_image_surface_create_from_png(path.c_str());
  const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
  if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_width(expected) != w ||
      cairo_image_surface_get_height(expected) != h) {
    cairo_surface_destroy(expected);
    d.pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    return d;
  }
  cairo_surface_flush(expected);
  const unsigned char* a = cairo_image_surface_get_data(actual);
  const unsigned char* e = cairo_image_surface_get_data(expected);
  const int as = cairo_image_surface_get_stride(actual),
            es = cairo_image_surface_get_stride(expected);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t* pa = reinterpret_cast<const std::uint32_t*>(a + y * as) + x;
      const std::uint32_t* pe = reinterpret_cast<const std::uint32_t*>(e + y * es) + x;
      // An image read back from PNG is opaque where the window is.
      if ((*pa | 0xFF000000u) == (*pe | 0xFF000000u)) continue;
      if (d.pixels++ == 0) d.x = x, d.y = y;
    }
  }
  cairo_surface_destroy(expected);
  return d;
}

std::filesystem::path reference(std::size_t i) {
  return kReferences / ("offset_" + std::to_string(i) + ".png");
}

// A text drawn as the list draws message text: another font set draws it otherwise.
std::unique_ptr<vesk_ui::Scene> canary() {
  auto drawn = std::make_unique<vesk_ui::Scene>(360, 48);
  vesk_ui::Scene& scene = *drawn;
  scene.clear({0.1f, 0.1f, 0.12f, 1});
  vesk_ui::TextRenderer text;
  const auto layout = text.shape("Note 12: the tile grid \U0001F389 @Me wwwww", 15, 0, 340.0);
  text.draw(scene, vesk_ui::Affine::identity(), *layout, {8, 8}, {0.9f, 0.9f, 0.9f, 1});
  scene.flush();
  return drawn;
}

class LongConversationPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crdt::Document doc;
    write_long_conversation(doc);
    file_ = new crdt::Bytes(doc.save());
  }
  static void TearDownTestSuite() {
    delete file_;
    file_ = nullptr;
  }
  void SetUp() override {
    const std::unique_ptr<vesk_ui::Scene> probe = canary();
    if (writing()) {
      std::filesystem::create_directories(kReferences);
      ASSERT_TRUE(probe->write_png((kReferences / "canary.png").string()));
      return;
    }
    if (compare(probe->surface(), kReferences / "canary.png").pixels != 0) {
      GTEST_SKIP() << "the fonts here draw text otherwise than where the references were drawn";
    }
  }
  void expect_reference(vesk_ui::Scene& scene, std::size_t i, const std::string& how) {
    cairo_surface_t* list = list_image(scene);
    if (writing()) {
      EXPECT_EQ(cairo_surface_write_to_png(list, reference(i).c_str()), CAIRO_STATUS_SUCCESS);
      cairo_surface_destroy(list);
      return;
    }
    const Difference d = compare(list, reference(i));
    const std::filesystem::path drawn =
        std::filesystem::temp_directory_path() / ("long_conversation_" + how + ".png");
    if (d.pixels != 0) cairo_surface_write_to_png(list, drawn.c_str());
    cairo_surface_destroy(list);
    if (d.pixels == 0) return;
    ADD_FAILURE() << how << ", offset " << kOffsets[i] << ": " << d.pixels
                  << " pixels differ, the first at (" << d.x << ", " << d.y
                  << "); drawn: " << drawn;
  }
  static crdt::Bytes* file_;
};

crdt::Bytes* LongConversationPixels::file_ = nullptr;

TEST_F(LongConversationPixels, ScrolledFromTheOldestToTheNewestMessage) {
  Window window(*file_);
  for (std::size_t i = 0; i < kOffsets.size(); ++i) {
    expect_reference(window.draw_at(kOffsets[i]), i, "scrolled_" + std::to_string(i));
  }
}

TEST_F(LongConversationPixels, EachOffsetOpenedInANewWindow) {
  if (writing()) GTEST_SKIP() << "the references come from the scrolled window";
  // A new window at an offset measures only what lies under the view (the first offsets need
  // nearly every row, as scrolling there did).
  for (std::size_t i = 3; i < kOffsets.size(); ++i) {
    Window window(*file_);
    expect_reference(window.draw_at(kOffsets[i]), i, "opened_" + std::to_string(i));
  }
}

}  // namespace
}  // namespace chat::app
