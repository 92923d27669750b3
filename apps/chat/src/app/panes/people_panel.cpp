/*
 * Paints the details pane's people list. It draws the background and a left edge line, then a
 * title and a subtitle that counts the workspace's people, then a close button that toggles the
 * right flap. Under a clip it paints whole 46-px rows from people_rows. Each row has a selection
 * highlight, an avatar with presence, the name line and a status line, tinted when the person is
 * in voice. Positions are fixed pixel offsets from the pane's corners.
 */
#include "app/panes/people_panel.hpp"

#include <string>

#include <vesk_ui/button.hpp>
#include <vesk_ui/painter.hpp>
#include <vesk_ui/surface.hpp>

#include "app/draw/avatar_presence.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/panes/people_rows.hpp"
#include "app/panes/sidebar_order.hpp"

namespace chat::app {
namespace {

constexpr double kRowHeight = 46;

// Empty when no workspace matches the current one; the subtitle then ends in " · ".
std::string workspace_name(const ChatApp& app) {
  for (const doc::Workspace& w : app.view.workspaces) {
    if (w.id == app.view.current_workspace) return w.name;
  }
  return {};
}

// The name is drawn 14 above the row's middle and the status 2 below it. The text width leaves 60
// px on the left and 14 on the right, so a 300-px pane gives 226 px.
void paint_row(Frame& f, const Rect& pane, const PeopleRow& row, double y) {
  const vesk_ui::Theme& theme = f.theme;
  const Affine& t = f.ctx.transform;
  const double m = y + kRowHeight / 2;
  const doc::Person& person = row.person;
  // The selected person's row gets a rounded highlight inset 8 px from both sides.
  if (f.app.selected_person == person.id) {
    fill_rounded_rect(f.scene, t, {pane.x0 + 8, y, pane.x1 - 8, y + kRowHeight},
                      vesk_ui::Colors::lift(0.55f, theme.tokens), 10);
  }
  vesk_ui::Painter painter{f.scene, f.text, t};
  avatar_with_presence(painter, theme, person.initials,
                       static_cast<std::uint64_t>(person.color_idx),
                       static_cast<PresenceCode>(person.status), pane.x0 + 32, m, 16);
  const double width = pane.width() - 74;
  paint_text_weighted(f.scene, f.text, t,
                      ellipsize(f.text, people_name_line(f.app, person), 14, width),
                      theme.text_primary, 14, pane.x0 + 60, m - 14, 2);
  paint_text_weighted(f.scene, f.text, t, ellipsize(f.text, people_status_line(row), 11.5, width),
                      row.voice ? theme.tokens_base : theme.text_muted, 11.5, pane.x0 + 60, m + 2);
}

}  // namespace

void draw_people_panel(Frame& f, const Rect& pane) {
  const vesk_ui::Theme& theme = f.theme;
  const Affine& t = f.ctx.transform;
  fill_rect(f.scene, t, theme.panel_bg, pane);
  // A 1-px edge line centred on x0 + 0.5.
  fill_rect(f.scene, t, vesk_ui::surface::edge_on(theme.panel_bg),
            {pane.x0, pane.y0, pane.x0 + 1, pane.y1});

  const std::vector<PeopleRow> rows = people_rows(f.app);
  const std::vector<doc::Person>& people = f.app.view.workspace_people;
  // If any person is an agent, both the title and the noun switch to the collaborator wording.
  const bool agents = any_agent(people);
  draw_text(f.scene, f.text, t, agents ? "Collaborators" : "People", theme.text_primary, 15,
            pane.x0 + 16, pane.y0 + 12);
  // The count covers every person in the workspace, not only the rows that fit. Three people with
  // no agent in a workspace named Design give "3 people · Design".
  const std::string subtitle = std::to_string(people.size()) + " " +
                               std::string(people_noun(people.size(), agents)) + " · " +
                               workspace_name(f.app);
  draw_text(f.scene, f.text, t, ellipsize(f.text, subtitle, 11.5, pane.width() - 70),
            theme.text_muted, 11.5, pane.x0 + 16, pane.y0 + 31);

  const Rect close{pane.x1 - 40, pane.y0 + 12, pane.x1 - 12, pane.y0 + 40};
  vesk_ui::Painter painter{f.scene, f.text, t};
  vesk_ui::Button::paint(painter, theme, close, 1, 8, "✕", 14, true, false);
  push_hit_region(f.hits, close, hit::ToggleRightFlap{});

  vesk_ui::surface::separator(f.scene, t, pane.x0, pane.x1, pane.y0 + 52, theme.padding,
                              theme.panel_bg);
  // The clip starts at the separator and is removed by the pop_layer at the end; the two must stay
  // paired.
  push_clip(f.scene, t, {pane.x0, pane.y0 + 52, pane.x1, pane.y1});
  // Only whole rows; the first that would end below the pane ends the list.
  double y = pane.y0 + 60;
  for (const PeopleRow& row : rows) {
    // With y0 = 0 and y1 = 200, rows start at 60, 106 and 152 (the last ends at 198). The next
    // would end at 244, so the loop stops after three rows.
    if (y + kRowHeight > pane.y1) break;
    paint_row(f, pane, row, y);
    y += kRowHeight;
  }
  f.scene.pop_layer();
}

}  // namespace chat::app
