// The one translation unit that compiles Asio, its SSL support, Beast and
// Boost.URL; everything else is built against their declarations only.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
#include <boost/url/src.hpp>
