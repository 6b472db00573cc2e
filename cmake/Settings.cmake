# Build-time settings of the shell. Every value here is compiled in; nothing is read at run time.
#
# Hosts are compared byte for byte with what the URL parser produces, so they must be written
# the way the parser writes a domain: lower-case ASCII, no trailing dot, no port.

set(PORTAL_HOST "my.kelu.net" CACHE STRING "Host of the customer portal (https only)")
set(CONSOLE_HOST "console.kelu.net" CACHE STRING "Host of the console site, a sub-domain of the portal's domain")
set(OLD_PORTAL_HOSTS "portal.ruvo.vn;api.ruvo.vn" CACHE STRING "Former portal host and its API host (list)")
set(PAYMENT_HOSTS "checkout.stripe.com;www.paypal.com;www.sandbox.paypal.com"
    CACHE STRING "Card checkout host, wallet live host, wallet sandbox host (list, in that order)")
set(SUPPORT_EMAIL "support@kelu.net" CACHE STRING "Support e-mail address used in the support mailto link")
set(SECOND_BRAND_DOMAIN "kelu.vn" CACHE STRING "The maker's second web domain, named by the offline page")
set(UPDATER_PUBLIC_KEY "" CACHE STRING "Base64 public key for update signatures; empty builds with the updater off")
set(KNB_WINDOW_SHELL_NAME "WebKitGTK" CACHE STRING "Name of the window shell, as the package description gives it")

function(knb_check_host name value)
  if(value STREQUAL "")
    message(FATAL_ERROR "${name} is empty; it must be a host name such as my.example.net")
  endif()
  # A first look at configure time: lower-case ASCII letters, digits, hyphens and dots; no empty
  # label, no trailing dot, no port. The build then checks every host with the URL parser itself
  # (tools/check_hosts), which also refuses what this pattern lets through ("127.1", "xn--a.net").
  if(NOT value MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)*$")
    message(FATAL_ERROR
      "${name}='${value}' is not written as the URL parser writes a host: use lower-case ASCII "
      "letters, digits, '-' and '.', with no trailing dot, no port and no scheme")
  endif()
endfunction()

knb_check_host(PORTAL_HOST "${PORTAL_HOST}")
knb_check_host(CONSOLE_HOST "${CONSOLE_HOST}")
knb_check_host(SECOND_BRAND_DOMAIN "${SECOND_BRAND_DOMAIN}")
foreach(h IN LISTS OLD_PORTAL_HOSTS)
  knb_check_host(OLD_PORTAL_HOSTS "${h}")
endforeach()
list(LENGTH PAYMENT_HOSTS _n)
if(NOT _n EQUAL 3)
  message(FATAL_ERROR "PAYMENT_HOSTS must hold exactly three hosts (card checkout, wallet live, wallet sandbox)")
endif()
foreach(h IN LISTS PAYMENT_HOSTS)
  knb_check_host(PAYMENT_HOSTS "${h}")
endforeach()
if(PORTAL_HOST STREQUAL SECOND_BRAND_DOMAIN)
  message(FATAL_ERROR "SECOND_BRAND_DOMAIN must differ from PORTAL_HOST")
endif()
if(NOT SUPPORT_EMAIL MATCHES "^[A-Za-z0-9._+-]+@[a-z0-9-]+(\\.[a-z0-9-]+)+$")
  message(FATAL_ERROR "SUPPORT_EMAIL='${SUPPORT_EMAIL}' is not a plain e-mail address")
endif()
if(NOT UPDATER_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/=]*$")
  message(FATAL_ERROR "UPDATER_PUBLIC_KEY must be base64 text")
endif()

# C++ initialiser lists for the list-valued settings.
function(knb_cxx_string_list out)
  set(items "")
  foreach(v IN LISTS ARGN)
    string(APPEND items "\"${v}\", ")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()
knb_cxx_string_list(KNB_OLD_PORTAL_HOSTS_CXX ${OLD_PORTAL_HOSTS})
list(LENGTH OLD_PORTAL_HOSTS KNB_OLD_PORTAL_HOSTS_COUNT)
knb_cxx_string_list(KNB_PAYMENT_HOSTS_CXX ${PAYMENT_HOSTS})

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
