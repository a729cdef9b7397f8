// SOCI, included the one way this layer uses it. The packaged configuration announces Boost
// support, which only adds conversions for Boost types this program never uses; switching it
// off keeps Boost's headers out of the build.
#pragma once

#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>
