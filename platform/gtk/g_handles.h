// Owning handles for GLib resources, so that every early return releases what it took. A GObject
// reference is either adopted (the caller already owns it: `adopt`) or taken (`take_ref`, which
// also sinks a floating reference), and the choice is made at the call, never guessed.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <string>
#include <utility>

namespace knb::gtk {

template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  static GObjectRef adopt(T* owned) { return GObjectRef(owned); }
  static GObjectRef take_ref(T* borrowed) {
    return GObjectRef(borrowed ? static_cast<T*>(g_object_ref_sink(borrowed)) : nullptr);
  }
  GObjectRef(const GObjectRef& other) : m_ptr(other.m_ptr) {
    if (m_ptr) g_object_ref(m_ptr);
  }
  GObjectRef(GObjectRef&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }
  ~GObjectRef() {
    if (m_ptr) g_object_unref(m_ptr);
  }

  T* get() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  // Gives up the reference without releasing it (for a process that is ending).
  T* release() { return std::exchange(m_ptr, nullptr); }
  void reset() {
    if (m_ptr) g_object_unref(std::exchange(m_ptr, nullptr));
  }

 private:
  explicit GObjectRef(T* p) : m_ptr(p) {}
  T* m_ptr = nullptr;
};

// A GError filled by a GLib call; its message is what our errors carry.
class GErrorOwner {
 public:
  GErrorOwner() = default;
  GErrorOwner(const GErrorOwner&) = delete;
  GErrorOwner& operator=(const GErrorOwner&) = delete;
  ~GErrorOwner() { g_clear_error(&m_error); }

  GError** out() { g_clear_error(&m_error); return &m_error; }
  explicit operator bool() const { return m_error != nullptr; }
  std::string message(const char* fallback = "unknown error") const {
    return m_error && m_error->message ? m_error->message : fallback;
  }

 private:
  GError* m_error = nullptr;
};

// A string that must be released with g_free.
class GCharOwner {
 public:
  explicit GCharOwner(gchar* owned = nullptr) : m_str(owned) {}
  GCharOwner(const GCharOwner&) = delete;
  GCharOwner& operator=(const GCharOwner&) = delete;
  ~GCharOwner() { g_free(m_str); }

  const gchar* get() const { return m_str; }
  explicit operator bool() const { return m_str != nullptr; }
  std::string str() const { return m_str ? m_str : ""; }

 private:
  gchar* m_str = nullptr;
};

}  // namespace knb::gtk
