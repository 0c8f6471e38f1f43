// POSIX locale names to Windows language identifiers, for every locale the
// system-language name may report, offered or not (the program's language
// rows, matched first, must agree: tests/config checks it). For a language
// given without territory the first row of that language wins, so each
// language's main locale comes first.
#include "platform/LocaleTable.h"

namespace platform {

// clang-format off
const LocaleRow kLocaleRows[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en_ZA", 7177}, {"en_JM", 8201}, {"en_AG", 9225}, {"en_BZ", 10249},
    {"en_TT", 11273}, {"en_ZW", 12297}, {"en_PH", 13321},
    {"ja_JP", 1041},
    {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"zh_MO", 5124},
    {"es_ES", 3082}, {"es_MX", 2058}, {"es_GT", 4106}, {"es_CR", 5130}, {"es_PA", 6154},
    {"es_DO", 7178}, {"es_VE", 8202}, {"es_CO", 9226}, {"es_PE", 10250}, {"es_AR", 11274},
    {"es_EC", 12298}, {"es_CL", 13322}, {"es_UY", 14346}, {"es_PY", 15370}, {"es_BO", 16394},
    {"es_SV", 17418}, {"es_HN", 18442}, {"es_NI", 19466}, {"es_PR", 20490},
    {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132}, {"fr_MC", 6156},
    {"ru_RU", 1049},
    {"pt_PT", 2070}, {"pt_BR", 1046},
    {"ar_SA", 1025}, {"ar_IQ", 2049}, {"ar_EG", 3073}, {"ar_LY", 4097}, {"ar_DZ", 5121}, {"ar_MA", 6145},
    {"ar_TN", 7169}, {"ar_OM", 8193}, {"ar_YE", 9217}, {"ar_SY", 10241}, {"ar_JO", 11265},
    {"ar_LB", 12289}, {"ar_KW", 13313}, {"ar_AE", 14337}, {"ar_BH", 15361}, {"ar_QA", 16385},
    {"it_IT", 1040}, {"it_CH", 2064},
    {"ko_KR", 1042},
    {"nl_NL", 1043}, {"nl_BE", 2067},
    {"id_ID", 1057},
    {"tr_TR", 1055},
    {"hi_IN", 1081},
    {"th_TH", 1054},
    {"ms_MY", 1086}, {"ms_BN", 2110},
    {"sv_SE", 1053}, {"sv_FI", 2077},
    {"cs_CZ", 1029},
    {"bg_BG", 1026}, {"ca_ES", 1027}, {"da_DK", 1030}, {"el_GR", 1032}, {"fi_FI", 1035},
    {"he_IL", 1037}, {"hu_HU", 1038}, {"is_IS", 1039}, {"nb_NO", 1044}, {"no_NO", 1044},
    {"nn_NO", 2068}, {"pl_PL", 1045}, {"ro_RO", 1048}, {"hr_HR", 1050}, {"sk_SK", 1051},
    {"sq_AL", 1052}, {"ur_PK", 1056}, {"ur_IN", 2080}, {"uk_UA", 1058}, {"be_BY", 1059},
    {"sl_SI", 1060}, {"et_EE", 1061}, {"lv_LV", 1062}, {"lt_LT", 1063}, {"fa_IR", 1065},
    {"vi_VN", 1066}, {"hy_AM", 1067}, {"az_AZ", 1068}, {"eu_ES", 1069}, {"mk_MK", 1071},
    {"af_ZA", 1078}, {"ka_GE", 1079}, {"fo_FO", 1080}, {"kk_KZ", 1087}, {"ky_KG", 1088},
    {"sw_KE", 1089}, {"uz_UZ", 1091}, {"tt_RU", 1092}, {"bn_IN", 1093}, {"pa_IN", 1094},
    {"gu_IN", 1095}, {"or_IN", 1096}, {"ta_IN", 1097}, {"te_IN", 1098}, {"kn_IN", 1099},
    {"ml_IN", 1100}, {"as_IN", 1101}, {"mr_IN", 1102}, {"sa_IN", 1103}, {"mn_MN", 1104},
    {"gl_ES", 1110}, {"kok_IN", 1111}, {"syr_SY", 1114}, {"dv_MV", 1125},
    {"sr_RS", 3098}, {"sr_RS@latin", 2074}, {"az_AZ@cyrillic", 2092}, {"uz_UZ@cyrillic", 2115},
};
// clang-format on
const int kLocaleRowCount = sizeof(kLocaleRows) / sizeof(kLocaleRows[0]);

}  // namespace platform
