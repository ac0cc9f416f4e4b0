/*
 * Names the refusal reasons as string constants, so server code can use a symbol for the key an
 * answer carries. The trailing numbers fall into ranges: 1001 to 1005 for requests and the server
 * itself, 2001 to 2004 for logins, 3001 to 3003 for sessions and ownership, and 2803 to 2838 for
 * the game's rules. As inline constants they can be included in many source files without
 * clashing.
 */
#pragma once

// Refusal keys of the answers ("ReturnKey"); "MegSte" carries the key's number.
// The client's "ErrorCode.plist" needs a text for each. Listed in docs/server.md.
namespace vs::err {

// Each constant is a pointer to text, so compare keys by content, through std::string or strcmp;
// == between two pointers compares addresses.
inline constexpr const char* kBadRequest = "KRV_ERROR_1001";
inline constexpr const char* kUnknownMessage = "KRV_ERROR_1002";
inline constexpr const char* kBodyTooLarge = "KRV_ERROR_1003";
inline constexpr const char* kServerError = "KRV_ERROR_1004";
inline constexpr const char* kBusy = "KRV_ERROR_1005";
inline constexpr const char* kWrongLogin = "KRV_ERROR_2001";
inline constexpr const char* kTooManyAttempts = "KRV_ERROR_2002";
inline constexpr const char* kAccountLocked = "KRV_ERROR_2003";
inline constexpr const char* kAccountBanned = "KRV_ERROR_2004";
// This range stands before the 28xx keys although its numbers are higher, so the order of the list
// is by subject and not by number.
inline constexpr const char* kKickedOff = "KRV_ERROR_3001";
inline constexpr const char* kNoSession = "KRV_ERROR_3002";
inline constexpr const char* kNotYours = "KRV_ERROR_3003";
// The numbers from here run from 2803 to 2838 without a gap. A new key needs a number that no
// other key uses, or the client could not tell the two refusals apart.
inline constexpr const char* kGoldShort = "KRV_ERROR_2803";
inline constexpr const char* kDiamondsShort = "KRV_ERROR_2804";
inline constexpr const char* kNoPower = "KRV_ERROR_2805";
inline constexpr const char* kNotFinished = "KRV_ERROR_2806";
inline constexpr const char* kAlreadySigned = "KRV_ERROR_2807";
inline constexpr const char* kNotFriend = "KRV_ERROR_2808";
inline constexpr const char* kUnknownUser = "KRV_ERROR_2809";
inline constexpr const char* kUnknownAnchor = "KRV_ERROR_2810";
inline constexpr const char* kAnchorLocked = "KRV_ERROR_2811";
inline constexpr const char* kUnknownVideo = "KRV_ERROR_2812";
inline constexpr const char* kVideoUnlocked = "KRV_ERROR_2813";
inline constexpr const char* kHouseBusy = "KRV_ERROR_2814";
inline constexpr const char* kNoOperation = "KRV_ERROR_2815";
inline constexpr const char* kPriceChanged = "KRV_ERROR_2816";
inline constexpr const char* kProfitNotReady = "KRV_ERROR_2817";
inline constexpr const char* kAlreadyGrabbed = "KRV_ERROR_2818";
inline constexpr const char* kMaxLevel = "KRV_ERROR_2819";
inline constexpr const char* kNoSlot = "KRV_ERROR_2820";
inline constexpr const char* kLevelTooLow = "KRV_ERROR_2821";
inline constexpr const char* kSameDecoration = "KRV_ERROR_2822";
inline constexpr const char* kNoMatch = "KRV_ERROR_2823";
inline constexpr const char* kBadBet = "KRV_ERROR_2824";
inline constexpr const char* kNoDraw = "KRV_ERROR_2825";
inline constexpr const char* kUnknownItem = "KRV_ERROR_2826";
inline constexpr const char* kNotEnoughItems = "KRV_ERROR_2827";
inline constexpr const char* kItemNotUsable = "KRV_ERROR_2828";
inline constexpr const char* kBadQuantity = "KRV_ERROR_2829";
inline constexpr const char* kUnknownPlane = "KRV_ERROR_2830";
inline constexpr const char* kPlaneOwned = "KRV_ERROR_2831";
inline constexpr const char* kPlaneNotOwned = "KRV_ERROR_2832";
inline constexpr const char* kSelfFriend = "KRV_ERROR_2833";
inline constexpr const char* kAlreadyFriends = "KRV_ERROR_2834";
inline constexpr const char* kFriendListFull = "KRV_ERROR_2835";
inline constexpr const char* kBadNickname = "KRV_ERROR_2836";
inline constexpr const char* kNoOtherPlayers = "KRV_ERROR_2837";
inline constexpr const char* kUnknownHouse = "KRV_ERROR_2838";

}  // namespace vs::err
