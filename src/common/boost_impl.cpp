// The one translation unit that compiles Asio, Beast and Boost.URL; everything
// else is built against their declarations only. Asio's SSL support is
// compiled apart, in boost_ssl_impl.cpp, so that a build without OpenSSL can
// leave it out.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
#include <boost/url/src.hpp>
