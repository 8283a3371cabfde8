#pragma once

#include <string>
#include <string_view>

// How the report shows addresses: the site's host part and addresses without their passwords.
namespace tarvilon {

// Shown in place of a password in the user information of an address.
inline constexpr std::string_view PASSWORD_MASK = "***";

// The authority of `url` exactly as written: the text between the "//" that follows the scheme
// and the next "/", "?" or "#". Empty when the address has no scheme or no "//" after it.
std::string_view authority_of(std::string_view url);

// `url` with the password of its user information replaced by PASSWORD_MASK
// ("https://user:***@host/"). Addresses without a password come back unchanged.
std::string mask_password(std::string_view url);

// The same for an authority alone ("user:***@host:8080").
std::string mask_authority_password(std::string_view authority);

}  // namespace tarvilon
