#pragma once

#include "common/handle.hpp"

#include <glib-object.h>

namespace orvane {

template <typename T> void unref_gobject(T* object) { g_object_unref(object); }

// Owns one reference to a GObject. Main thread, like everything GTK.
template <typename T> using GObjectPtr = Handle<T*, &unref_gobject<T>, nullptr>;

}
