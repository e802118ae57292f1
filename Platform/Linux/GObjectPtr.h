// Owning pointers for GObject instances and other GLib values, so that a reference is released on
// every path out of a scope.
//
//   GObjectPtr<GSubprocess> process(g_subprocess_newv(argv, flags, &error));
//   GErrorPtr failure(error);
#pragma once

#include <glib-object.h>
#include <glib.h>
#include <memory>

namespace pelloro {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

} // namespace pelloro
