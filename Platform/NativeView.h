// A piece of the desktop's own user interface that app code passes from one window to another
// without looking inside: the web view, which the panel and the full-screen window take turns to
// hold. The Linux layer's windows know how to hold the Linux layer's native views; to app code and
// tests it is an opaque handle.
//
//   panelWindow.setContent(web.view());
//
// Main thread only.
#pragma once

namespace pelloro {

class NativeView {
public:
    NativeView() = default;
    virtual ~NativeView() = default;
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;
};

} // namespace pelloro
