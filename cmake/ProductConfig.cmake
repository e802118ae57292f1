# Deployment configuration. Placeholders here; a release build sets the real values.
set(PELLORO_SERVICE_BASE "https://app.pelloro.example" CACHE STRING "The service's base address: https, host only, no trailing /")
set(PELLORO_INBOX_HOST "mail.pelloro.example" CACHE STRING "Host of the web inbox")
set(PELLORO_MARKETING_HOST "www.pelloro.example" CACHE STRING "Host of the marketing site")
set(PELLORO_CHECKOUT_HOST "checkout.payments.example" CACHE STRING "Payment provider's checkout host")
set(PELLORO_BILLING_HOST "billing.payments.example" CACHE STRING "Payment provider's billing host")
set(PELLORO_GOOGLE_SIGNIN_HOST "accounts.google.com" CACHE STRING "Google's account sign-in host")
set(PELLORO_DOWNLOAD_HOST "download.pelloro.example" CACHE STRING "Host of the update feed and archives")
set(PELLORO_TEAM "PELLOR0T3M" CACHE STRING "Code-signing team identifier: ten upper-case letters and digits")
set(PELLORO_BUNDLE_ID "com.pelloro.mac" CACHE STRING "Bundle identifier")
set(PELLORO_ROOT_CERT "" CACHE FILEPATH "PEM root certificate that update and move signatures must chain to (empty: nothing verifies)")

set(PELLORO_ROOT_CERT_PEM "")
if(PELLORO_ROOT_CERT)
  file(READ "${PELLORO_ROOT_CERT}" PELLORO_ROOT_CERT_PEM)
endif()

set(PELLORO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/ProductConfig.h.in ${PELLORO_GENERATED_DIR}/PelloroCore/ProductConfig.h @ONLY)
