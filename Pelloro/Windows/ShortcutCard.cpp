/*
 * Lays the shortcut card out as one settings row holding the recorder, and adds a divider and the
 * note only when there is a note to show.
 */
#include "Pelloro/Windows/ShortcutCard.h"

#include "Pelloro/Theme/RowIcon.h"
#include "Pelloro/Theme/SettingsCard.h"
#include "Pelloro/Theme/SettingsRow.h"

namespace pelloro {

using namespace view;

std::optional<InlineNote> ShortcutCard::note() const {
    // The recorder's own note wins, so a registration problem in `taken` stays hidden while
    // recording or after a refusal and shows once the phase is idle.
    if (const auto note = ShortcutRecorder::note(recorder.phase, recorder.shortcut, recorder.layoutName))
        return InlineNote{note->tone, note->text, {}};
    if (!taken)
        return std::nullopt;
    // With no command to offer, the reason stands alone.
    if (toggleCommand.empty())
        return InlineNote{NoteTone::warning, *taken, {}};
    return InlineNote{NoteTone::warning,
                      *taken +
                          " Or add a shortcut in your desktop’s keyboard settings that runs this command:",
                      text({.string = toggleCommand, .font = {12, Weight::regular}, .selectable = true})};
}

View ShortcutCard::body() const {
    std::vector<View> content{SettingsRow{.title = title,
                                          .subtitle = text(subtitle),
                                          .leading = symbol ? View(RowIcon{*symbol}) : View(),
                                          .trailing = recorder}};
    if (auto shown = note()) {
        content.push_back(CardDivider{});
        content.push_back(std::move(*shown));
    }
    return SettingsCard{std::move(content)};
}

} // namespace pelloro
