#include "Platform/Linux/DefunctAccessibles.h"

#include <array>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <utility>

namespace pelloro {

namespace {

using RefStateSet = AtkStateSet* (*)(AtkObject*);

// The GTK accessibles that answer nothing for a destroyed widget, bases before what derives from them.
// Those that only inherit their base's answer are skipped when answered through the base.
GType (*const answeringNothing[])() = {
    gtk_label_accessible_get_type,         gtk_entry_accessible_get_type,
    gtk_spin_button_accessible_get_type,   gtk_button_accessible_get_type,
    gtk_toggle_button_accessible_get_type, gtk_radio_button_accessible_get_type,
    gtk_link_button_accessible_get_type,   gtk_menu_button_accessible_get_type,
    gtk_lock_button_accessible_get_type,   gtk_scale_button_accessible_get_type,
    gtk_expander_accessible_get_type,      gtk_check_menu_item_accessible_get_type,
};
constexpr std::size_t classCount = std::size(answeringNothing);

std::array<RefStateSet, classCount> originals{};

// One answer per class, so that a class's own answer chaining up to its base's reaches the base's own.
template <std::size_t I> AtkStateSet* answer(AtkObject* accessible) {
    if (GTK_IS_ACCESSIBLE(accessible) && !gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) {
        AtkStateSet* defunct = atk_state_set_new();
        atk_state_set_add_state(defunct, ATK_STATE_DEFUNCT);
        return defunct;
    }
    return originals[I](accessible);
}

template <std::size_t... I> void replaceAll(std::index_sequence<I...>) {
    constexpr std::array<RefStateSet, classCount> answers{answer<I>...};
    for (std::size_t i = 0; i < classCount; ++i) {
        // Referenced for good: the class, with the answer put in it, stays as long as the process.
        auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(answeringNothing[i]()));
        auto* base = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
        if (klass->ref_state_set == base->ref_state_set)
            continue;
        originals[i] = klass->ref_state_set;
        klass->ref_state_set = answers[i];
    }
}

} // namespace

void answerDefunctForDestroyedWidgets() {
    static const bool replaced = [] {
        replaceAll(std::make_index_sequence<classCount>{});
        return true;
    }();
    (void)replaced;
}

} // namespace pelloro
