/*
 * Replaces the whole widget tree under one lasting root on every update: the body is resolved,
 * rendered, and the result takes the old content's place. Focus crosses the swap as a path of
 * child indexes, read from the old tree before it is destroyed and followed in the new one once
 * that is in place and shown.
 */
#include "Platform/Linux/GtkViewHost.h"

#include "Platform/Linux/GtkViewRenderer.h"
#include "Platform/Linux/ViewBox.h"

#include <optional>
#include <vector>

namespace pelloro {

namespace {

std::vector<GtkWidget*> childrenOf(GtkWidget* widget) {
    std::vector<GtkWidget*> children;
    if (!GTK_IS_CONTAINER(widget))
        return children;
    // Unlike foreach, forall also visits a container's internal children, so a path can lead
    // through those too.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
        },
        &children);
    return children;
}

// Where `target` lies below `top`, as child indexes.
std::optional<std::vector<std::size_t>> pathTo(GtkWidget* top, GtkWidget* target) {
    std::vector<std::size_t> path;
    for (GtkWidget* w = target; w != top; w = gtk_widget_get_parent(w)) {
        GtkWidget* parent = gtk_widget_get_parent(w);
        if (!parent)
            return std::nullopt;
        const auto siblings = childrenOf(parent);
        std::size_t index = 0;
        while (index < siblings.size() && siblings[index] != w)
            ++index;
        // Climbing meets the indexes from the bottom up, so each goes in front; a target equal to
        // `top` gives an empty path.
        path.insert(path.begin(), index);
    }
    return path;
}

GtkWidget* follow(GtkWidget* top, const std::vector<std::size_t>& path) {
    GtkWidget* w = top;
    for (auto index : path) {
        const auto children = childrenOf(w);
        // The new tree may have another shape; focus is then not restored.
        if (index >= children.size())
            return nullptr;
        w = children[index];
    }
    return w;
}

} // namespace

GtkViewHost::GtkViewHost(Appearance& appearance)
    : appearance_(appearance), root_(Ref<GtkWidget>::retain(newViewBox({}))) {
    gtk_widget_set_hexpand(root_.get(), TRUE);
    gtk_widget_set_vexpand(root_.get(), TRUE);
    appearanceChanged_ = appearance_.observe([this] { update(); });
}

GtkViewHost::~GtkViewHost() {
    // Unsubscribed first, so that no change of look calls update() on a destroyed root.
    appearanceChanged_.reset();
    gtk_widget_destroy(root_.get());
}

void GtkViewHost::setBody(std::function<view::View()> body) {
    body_ = std::move(body);
    update();
}

void GtkViewHost::update() {
    shown_ = body_ ? view::resolve(body_(), appearance_.environment()) : view::View();
    auto fresh = Ref<GtkWidget>::retain(renderView(shown_, &motions_));

    // Keep the keyboard focus on the control at the same place.
    std::optional<std::vector<std::size_t>> focusPath;
    GtkWidget* old = content_.get();
    GtkWidget* toplevel = gtk_widget_get_toplevel(root_.get());
    if (old && GTK_IS_WINDOW(toplevel)) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
        if (focus && (focus == old || gtk_widget_is_ancestor(focus, old)))
            focusPath = pathTo(old, focus);
    }
    // Destroyed while content_ still holds its reference; after the move below, `old` could
    // dangle.
    if (old)
        gtk_widget_destroy(old);
    content_ = std::move(fresh);
    viewBoxAdd(root_.get(), content_.get());
    gtk_widget_show_all(content_.get());
    if (focusPath)
        if (GtkWidget* again = follow(content_.get(), *focusPath); again && gtk_widget_get_can_focus(again))
            gtk_widget_grab_focus(again);
}

} // namespace pelloro
