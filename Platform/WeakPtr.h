// Weak references to an object that its deferred work may outlive.
//
// A timer, a posted closure, a D-Bus reply or a controller's callback may run after the object that
// asked for it is gone. Such a closure holds a `WeakPtr` instead of `this` and does nothing once the
// owner is gone. The owner keeps a `WeakPtrFactory` as its last member, so that the weak references
// die before any other member does: a closure that a member sets off on its way out already sees the
// owner gone.
//
//   class Downloader {
//   public:
//       void start() {
//           timer_ = queue_.after(Seconds(5), bindWeak(weak_.get(), &Downloader::timedOut));
//           client_.onDone = weakly(weak_.get(), [](Downloader& self, int status) { self.done(status); });
//       }
//   private:
//       ...
//       WeakPtrFactory<Downloader> weak_{this}; // last
//   };
//
// When to use which (the rule MainQueue.h states): a closure held by a handle that is itself a member
// of the object (a `TimerHandle`, a `Subscription`, a connection in the Linux layer) dies with the
// object and may capture `this`. Every other closure (posted work, background results, callbacks
// handed to another object) holds the object weakly.
//
// Threading: main thread only. A weak reference may be copied to and kept by any thread, but it must
// be resolved (`get`) and the object used on the main thread, where the object also dies.
#pragma once

#include <memory>
#include <utility>

namespace pelloro {

template <class T> class WeakPtr {
public:
    WeakPtr() = default;

    // The object while it lives, else null.
    T* get() const {
        const auto alive = alive_.lock();
        return alive ? *alive : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }

private:
    template <class> friend class WeakPtrFactory;
    explicit WeakPtr(std::weak_ptr<T* const> alive) : alive_(std::move(alive)) {}

    std::weak_ptr<T* const> alive_;
};

// Hands out weak references to its owner until it is destroyed (or `invalidate` is called). Declare it
// as the owner's last member. Not copyable or movable: it belongs to one object.
template <class T> class WeakPtrFactory {
public:
    explicit WeakPtrFactory(T* owner) : alive_(std::make_shared<T* const>(owner)) {}
    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    WeakPtr<T> get() const { return WeakPtr<T>(alive_); }

    // Every reference handed out so far now sees the owner gone; new ones work again. For an owner
    // that calls off all its pending work at once.
    void invalidate() { alive_ = std::make_shared<T* const>(*alive_); }

private:
    std::shared_ptr<T* const> alive_;
};

// A callable that runs `method` on the object while it lives, and does nothing once it is gone.
template <class T, class... Params> auto bindWeak(WeakPtr<T> weak, void (T::*method)(Params...)) {
    return [weak, method](auto&&... arguments) {
        if (T* self = weak.get())
            (self->*method)(std::forward<decltype(arguments)>(arguments)...);
    };
}

// A callable that runs `body(object, arguments...)` while the object lives, and does nothing once it
// is gone. For closures that do more than call one method.
template <class T, class Body> auto weakly(WeakPtr<T> weak, Body body) {
    return [weak, body = std::move(body)](auto&&... arguments) {
        if (T* self = weak.get())
            body(*self, std::forward<decltype(arguments)>(arguments)...);
    };
}

} // namespace pelloro
