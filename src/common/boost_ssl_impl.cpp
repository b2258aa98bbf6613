// The one translation unit that compiles Asio's SSL support (on OpenSSL).
#include <boost/asio/ssl/impl/src.hpp>
