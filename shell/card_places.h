#pragma once

// Where a card was issued against where its holder lives. A resident's card
// is issued by the public security bureau of the county or district of the
// registered address (a city's bureau through the branch of that district),
// so the back's bureau names the place the front's address names. Both texts
// are program text as read from the card, misreadings included.

#include <string>

namespace shell {

enum class PlaceAgreement {
  agrees,   // the bureau's city or county is the address's
  unknown,  // too little read, or names so alike that a misreading may part them
  differs,  // the places share not one character: another person's card
};

PlaceAgreement bureau_place_agreement(const std::string& address, const std::string& bureau);

}  // namespace shell
