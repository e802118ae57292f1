#include "Pelloro/Windows/ShortcutCard.h"

#include "Pelloro/Theme/RowIcon.h"
#include "Pelloro/Theme/SettingsCard.h"
#include "Pelloro/Theme/SettingsRow.h"

namespace pelloro {

using namespace view;

View ShortcutCard::body() const {
    std::vector<View> content{SettingsRow{.title = title,
                                          .subtitle = text(subtitle),
                                          .leading = symbol ? View(RowIcon{*symbol}) : View(),
                                          .trailing = recorder}};
    if (const auto note = ShortcutRecorder::note(recorder.phase, recorder.shortcut, recorder.layoutName)) {
        content.push_back(CardDivider{});
        content.push_back(InlineNote{note->tone, note->text, {}});
    }
    return SettingsCard{std::move(content)};
}

} // namespace pelloro
