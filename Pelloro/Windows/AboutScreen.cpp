#include "Pelloro/Windows/AboutScreen.h"

#include "Pelloro/Theme/LinkStyle.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Windows/AppIconImage.h"

namespace pelloro {

using namespace view;

// Only a missing notice is replaced by the built-in one; an empty notice is kept and shows as an
// empty line.
std::string AboutScreen::copyrightFrom(const std::optional<std::string>& notice) {
    return notice.value_or(std::string(builtInCopyright));
}

View AboutScreen::body() const {
    // The closure holds a copy of the screen, so it doesn't depend on this object still being
    // there when it runs.
    return reader([screen = *this](const Environment& environment) {
        const auto p = palette(environment);
        // Makes a click handler for an address. Each handler owns its copies, and without an
        // `openURL` a click does nothing.
        auto open = [open = screen.openURL](std::string address) {
            return [open, address = std::move(address)] {
                if (open)
                    open(address);
            };
        };
        // The update line keeps a height of at least 18, so a shorter state of it doesn't pull up
        // the rows below.
        return vstack({AppIconImage{96},
                       text({.string = "Pelloro", .font = {18, Weight::semibold}, .color = p.text})
                           .padding({6, 0, 0, 0}),
                       text({.string = "Version " + screen.version,
                             .font = {12, Weight::regular},
                             .color = p.secondaryTextOnBackground,
                             .selectable = true})
                           .padding({3, 0, 0, 0}),
                       View(UpdateLine{screen.update, screen.inApplications, screen.actions, screen.now})
                           .frame({.minHeight = 18})
                           .padding({10, 0, 0, 0}),
                       text({.string = "Business email on your own domain.",
                             .font = {13, Weight::regular},
                             .color = p.text})
                           .padding({16, 0, 0, 0}),
                       hstack({button(text(screen.siteName), open(screen.site), LinkStyle{}),
                               button(text("Help center"), open(screen.site + std::string(helpPath)),
                                      LinkStyle{})},
                              {.spacing = 18})
                           .padding({16, 0, 0, 0}),
                       text({.string = screen.copyright,
                             .font = {11, Weight::regular},
                             .color = p.secondaryTextOnBackground,
                             .align = TextAlign::center})
                           .padding({18, 0, 0, 0})})
            .padding({4, 28, 26, 28})
            .frame({.width = width})
            .background(shape({.fill = p.background}));
    });
}

} // namespace pelloro
