/*
 * Turns the server's answer dictionary into a plain struct of flags, one lookup per flag. The key
 * strings belong to the server's format, so a member may be renamed here but its key may not.
 */
#include "app/account/PXFunctionsPermission.h"

PXFunctionsPermission PXFunctionsPermission::fromDictionary(const foundation::Dictionary& dic)
{
    PXFunctionsPermission p;
    p.card = dic["card"].boolValue();
    p.corp_contact = dic["corp_contact"].boolValue();
    p.fixed_callback = dic["fixed_callback"].boolValue();
    p.invite = dic["invite"].boolValue();
    p.main_page = dic["main_page"].boolValue();
    p.message = dic["message"].boolValue();
    p.personal_contact = dic["personal_contact"].boolValue();
    p.sign = dic["sign"].boolValue();
    p.telconf = dic["telconf"].boolValue();
    p.used = dic["used"].boolValue();
    p.voice_packet = dic["voice_packet"].boolValue();
    return p;
}
