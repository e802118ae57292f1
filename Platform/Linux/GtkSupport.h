// Small RAII helpers for GObject code in the Linux layer.
//
// `GObjectRef` owns one reference; `attach` hands a C++ value to a GObject, which destroys it with
// itself; `connect` ties a signal to a C++ callable that the object owns the same way, so a
// handler can never outlive the data it uses.
#pragma once

#include <glib-object.h>
#include <memory>
#include <string>
#include <utility>

namespace pelloro::gtk {

template <class T> class GObjectRef {
public:
    GObjectRef() = default;
    // Takes over a reference the caller already owns (for example from a `_new` call).
    static GObjectRef adopt(T* object) {
        GObjectRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own (sinking a floating one).
    static GObjectRef retain(T* object) {
        GObjectRef ref;
        ref.object_ = object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr;
        return ref;
    }
    GObjectRef(const GObjectRef& other)
        : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectRef() {
        if (object_)
            g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Stores `value` on `object` under `key`; it is destroyed when the object is finalized or the key is
// set again.
template <class T> T& attach(gpointer object, const char* key, T value) {
    auto owned = std::make_unique<T>(std::move(value));
    T& stored = *owned;
    g_object_set_data_full(G_OBJECT(object), key, owned.release(),
                           [](gpointer data) { std::unique_ptr<T>(static_cast<T*>(data)); });
    return stored;
}

template <class T> T* attached(gpointer object, const char* key) {
    return static_cast<T*>(g_object_get_data(G_OBJECT(object), key));
}

namespace detail {

template <class F, class R, class... Args> struct Trampoline {
    static R call(Args... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
};

} // namespace detail

// Connects `signal` to `handler`, a callable whose signature matches the signal's (without the
// trailing user data). The object owns the callable; it goes when the object is finalized.
template <class R, class... Args, class F>
gulong connect(gpointer object, const char* signal, F handler, GConnectFlags flags = GConnectFlags(0)) {
    auto owned = std::make_unique<F>(std::move(handler));
    using T = detail::Trampoline<F, R, Args...>;
    return g_signal_connect_data(
        object, signal, reinterpret_cast<GCallback>(&T::call), owned.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<F>(static_cast<F*>(data)); }, flags);
}

} // namespace pelloro::gtk
