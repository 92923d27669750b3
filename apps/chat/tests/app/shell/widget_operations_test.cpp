// The window's Widget operations as the toolkit reaches them: through the Widget interface.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "actions/dispatch.hpp"
#include "actions/encode_action.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/shell/search_hookup.hpp"
#include "app/sync.hpp"
#include "doc/message_writers.hpp"

namespace chat::app {
namespace {

// Members are initialised in declaration order, so widget binds to an app that already exists. The
// constructor body runs after all members, so sync sees both the document and the app.
struct DemoWidget {
  DemoWidget() {
    sync(*app, doc);
    // The 1280 width is what widget_bounds reports as x1 below.
    app->bounds = {0, 0, 1280, 800};
  }
  crdt::Document doc;
  std::unique_ptr<ChatApp> app = chat_app_base();
  // The tests call through this Widget reference, so they exercise the interface the toolkit uses
  // rather than ChatApp's own members.
  vesk_ui::Widget& widget = *app;
};

TEST(WidgetOperations, TheWindowAnswersWithItsOwnNamesFlagsAndBounds) {
  DemoWidget w;
  EXPECT_EQ(w.widget.type_name(), "chat::app::ChatApp");
  EXPECT_EQ(w.widget.short_type_name(), "ChatApp");
  EXPECT_EQ(w.widget.operation_namespaces(), std::vector<std::string>{"chat.operation"});
  EXPECT_TRUE(w.widget.exposes_action_resources());
  EXPECT_TRUE(w.widget.exposes_search());
  EXPECT_TRUE(w.widget.draws_with_presence());
  EXPECT_EQ(w.widget.widget_bounds().x1, 1280);
  EXPECT_FALSE(w.widget.is_dragging_surface());

  // take_redraw_request reports the flag and clears it: false, then true once after the flag is
  // set, then false again.
  EXPECT_FALSE(w.widget.take_redraw_request());
  w.app->redraw_requested = true;
  EXPECT_TRUE(w.widget.take_redraw_request());
  EXPECT_FALSE(w.widget.take_redraw_request());

  // The popup questions agree: a menu counts only while open.
  EXPECT_FALSE(w.widget.has_open_popup());
  EXPECT_FALSE(w.widget.popup_rect().has_value());
  // A menu that is assigned but not opened does not count; both answers stay empty until open_at.
  w.app->context_menu = vesk_ui::ContextMenu({vesk_ui::ContextMenuItem::plain("Rename")});
  EXPECT_FALSE(w.widget.has_open_popup());
  EXPECT_FALSE(w.widget.popup_rect().has_value());
  w.app->context_menu->open_at(100, 100);
  EXPECT_TRUE(w.widget.has_open_popup());
  ASSERT_TRUE(w.widget.popup_rect().has_value());
  // The popup rectangle starts at the point the menu was opened at.
  EXPECT_EQ(w.widget.popup_rect()->x0, 100);
}

TEST(WidgetOperations, ResourcesComeFromTheDocumentWithTheCurrentWorkspaceFirst) {
  DemoWidget w;
  // The roots are built from the document: the current workspace comes first and people comes
  // last.
  const std::vector<vesk_actions::Resource> roots = w.widget.root_resources(w.doc);
  ASSERT_GE(roots.size(), 2u);
  EXPECT_EQ(roots.front().id, "chat.workspace:" + w.app->view.current_workspace);
  EXPECT_EQ(roots.back().id, "chat.people");

  const std::optional<vesk_actions::Resource> channel =
      w.widget.resource_for(w.doc, "chat.channel:c_crit");
  ASSERT_TRUE(channel.has_value());
  EXPECT_EQ(channel->kind, "chat.channel");
  EXPECT_NE(channel->find_action("post"), nullptr);
  EXPECT_EQ(w.widget.resource_for(w.doc, "chat.channel:c_gone"), std::nullopt);
  // An unknown id, even a 10000-character one, gives nullopt rather than failing.
  EXPECT_EQ(w.widget.resource_for(w.doc, std::string(10000, 'x')), std::nullopt);

  // Nothing is kept: a message written now is found at once.
  doc::NewMessage m;
  m.author = "u_me";
  m.text = "fresh";
  doc::insert_message(w.doc, "c_crit", "m_fresh", m);
  EXPECT_TRUE(w.widget.resource_for(w.doc, "chat.message:m_fresh").has_value());
}

TEST(WidgetOperations, TheSearchProviderReflectsTheViewAtTheMomentItWasAskedFor) {
  DemoWidget w;
  // Each provider reflects the view at the moment it was asked for; a message added afterwards is
  // invisible to it.
  std::unique_ptr<vesk_ui::SearchProvider> before = w.widget.chat_search_provider();
  ASSERT_NE(before, nullptr);
  doc::NewMessage m;
  m.author = "u_me";
  m.text = "quixotic plan";
  doc::insert_message(w.doc, "c_crit", "m_quixotic", m);
  // The provider is built from the view, so the view is refreshed before the second provider is
  // asked for.
  refresh_view(*w.app, w.doc);
  std::unique_ptr<vesk_ui::SearchProvider> after = w.widget.chat_search_provider();
  for (vesk_ui::SearchProvider* p : {before.get(), after.get()}) {
    // The cast throws if the provider is of another type. The wait blocks until its background
    // index is ready, so the queries below do not race the build.
    dynamic_cast<BackgroundSearchProvider&>(*p).wait_until_ready();
    EXPECT_EQ(p->name(), "Chat");
    EXPECT_TRUE(p->stats().has_value());
  }
  EXPECT_TRUE(before->query("quixotic", 10).empty());
  ASSERT_EQ(after->query("quixotic", 10).size(), 1u);
  EXPECT_EQ(after->query("quixotic", 10)[0].entry.id, "chat.message:m_quixotic");
  const std::optional<vesk_actions::Resource> hit =
      after->actions_for_hit("chat.message:m_quixotic");
  ASSERT_TRUE(hit.has_value());
  ASSERT_NE(hit->find_action("open"), nullptr);
  // Its open action is executed by the window and reveals the message.
  const vesk_actions::ActionSpec& open = *hit->find_action("open");
  // The action's operation class and its encoded arguments go back to the window, which reveals
  // the message.
  EXPECT_EQ(w.widget.execute_operation(open.operation_class, open.invoke({}), w.doc),
            vesk_ui::OperationResult(true));
  EXPECT_EQ(w.app->revealed_message, "m_quixotic");
  // At most 256 hits, whatever is asked for.
  EXPECT_LE(after->query_with_limit("a", 1000).hits.size(), 256u);
}

TEST(WidgetOperations, PendingHeadsAreTakenOnceAfterADispatch) {
  DemoWidget w;
  (void)w.widget.take_pending_heads();  // the first sync marked the conversation read
  EXPECT_EQ(w.widget.take_pending_heads(), std::nullopt);
  const std::vector<crdt::ChangeHash> before = w.doc.get_heads();
  actions::dispatch_chat_action(*w.app, w.doc,
                                {actions::chat_action::PinMessage{"c_crit", "m_open", true}});
  // The heads returned are those from before the dispatch's change, and they are handed out only
  // once.
  EXPECT_EQ(w.widget.take_pending_heads(), before);
  EXPECT_EQ(w.widget.take_pending_heads(), std::nullopt);
}

TEST(WidgetOperations, AccessibilityAndOperationsAreTheWindowsOwn) {
  DemoWidget w;
  // A hit region becomes an accessibility child, labelled after its hit kind.
  push_hit_region(w.app->hit_regions, {5, 5, 50, 50}, hit::Send{});
  const vesk_ui::AccessNode root = w.widget.accessibility();
  EXPECT_EQ(root.text, "Chat");
  ASSERT_FALSE(root.children.empty());
  EXPECT_EQ(root.children[0].text, "Send message");
  // A path of child indices; {0} is the root's first child.
  const std::array<std::size_t, 1> first{0};
  EXPECT_EQ(w.widget.synthetic_accessibility_rect(first)->x1, 50);
  EXPECT_TRUE(w.widget.focus_synthetic_accessibility(first));
  // Focusing a synthetic node stores its index as access_focus.
  EXPECT_EQ(w.app->access_focus, 0u);
  const vesk_actions::EncodedAction open =
      actions::encode_typed_operation("chat.operation",
                                      {actions::chat_operation::OpenWorkspace{"ws_vesk"}})
          .value();
  // The operation arrives encoded under the "chat.operation" namespace and switches the current
  // workspace.
  EXPECT_EQ(w.widget.execute_operation(2, open, w.doc), vesk_ui::OperationResult(true));
  EXPECT_EQ(w.app->view.current_workspace, "ws_vesk");
}

}  // namespace
}  // namespace chat::app
