// The HTTP methods the League client layer sends.
#pragma once

#include <string_view>

namespace tarn::lcu {

enum class Method { Get, Post, Put, Patch, Delete };

// The method's token as sent: "GET", "POST", "PUT", "PATCH", "DELETE".
constexpr std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

}  // namespace tarn::lcu
