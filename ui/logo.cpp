/*
 * Holds the logo as text inside the program and turns such text back into an image. The decoder
 * goes from Base64 to PNG bytes to pixels, and reports a failure at either step only through a
 * null image, which callers have to test for.
 */
#include "logo.h"

#include <QByteArray>

namespace tarvilon {

// The compiler joins the adjacent literals into one string, so the line breaks seen here are not
// part of the value. A space or newline typed inside the quotes would be, and decode_png_base64
// would then reject the whole text. The view points at a literal, which lives as long as the
// program.
const std::string_view LOGO_B64 =
    "iVBORw0KGgoAAAANSUhEUgAAADcAAAA1CAYAAADlE3NNAAAACXBIWXMAAA7EAAAOxAGVKw4bAAAGkklEQVRo3t2abUxb1x"
    "nHf+feawN+CYESXpxCoiREStImkCYplCpKpq1ZUSo1kbJ+"
    "WiuVdK8f9tKpazepk6pqa6uq66RqWrdRqeuHTY3UVFPGFKlTqqgeEwECbYgqaN6gEAhpHINfwPa9Zx9MbIwNHPNiSp5vvj"
    "6+9/zu8zz/"
    "5znHB+"
    "5iE6oDdx45XSqI7RNSeoRGmUTquZukMKXFiBRiSGK0fXry0I1Fwx079r7eG3M8JQRNSOqzeRnLaBJBq5Q0bzVC75448R0z"
    "a7iaoy0NSOttYMfXOPJ6ENr3uz5o9Gb6UssM9q/jSOvM1xwMYAfSOlP7+KkmJc/VPn6qSQr+uurEQ3L8/"
    "IeHm2eFmwrFM4BtFYpjFKEdnB6iibA8cOCMgbT+vErBAGxI6+1jx97X0+"
    "B8RcEnge0rF1cCkWdHczrAZixUl3f0xhxP3flgTLt3EzLHQJrAXlmBrcqDUVIERrJ0yvAEsZGvmPziGqZvLJvC/"
    "TTwTiLndh45XaoRHc5lHdMLXTjqa9DcrvmTqX+IcEcPMmYq1UFhaGXnTzSOanHC2L5cghnlJbi+"
    "Ua8EBmCr8uA88CDCUGqKhDStfYmcE1J6cgnmbNidEoJKni5aQ8EDimV3iicOp1GWUzAtQ+9gmkQHR4j0XiF20zerB/"
    "WiNQraJMoTghJvgsWKgVn+cYKt3VjjgSRIZQUFe3YgDCNlrH3LBsLnPpun+"
    "Yw39cZKe8y85Sd4th0ZjaaKyMB1ABx1u1LvVXZP3A8Kyq4tO1jZPVmDTQecGaJaQT4Yaj5ZVjh9jQvHQwsDS467nT5pu32"
    "F4YSgoK4mo3yrggHxjmVmTsViKwtnu7ccvdC1ODC3C1t5SerFmImcjK4snH1DRTqYP6AMJmw2HPU1oKd6PjbqU1OTpYbTN"
    "MGhBg+/f2EP7srSVE9q8N2qIJvK85XAnPv3ZPR8pH9IXcyWCmxzpZtXnq1lS5WbsQiEv0jtA/dWCL6338Mzj3o4+VE/"
    "rzVfZDJizg5WXJheD8cDRL+8rv6ylwKsblcJ773awJYqNwDhDPle7kzoDEe/"
    "VcVfXqojz64rg8mYSai1CyyZO7j6mnX84Vd7KchPTrQwL33chdHUTLl/61qea9quBIZlEfpvJ6Y/"
    "kF2aLBbszRf2YLel3iZfh7IZCt7rk7RcSn3rR75ZxaZK17xgQW8nsZGvsteApQYD6Ls2zu0r6bnxZrvFqUsy4UEh4JFHqn"
    "EefHBusOGbC+uOlhrsQt9tfvRSGyE9D9eh1HIQteD1Not/"
    "9gnuWwfXg9AeKEPPwLVYsAXBqYCNB6NAlMjlAeybKtPG9fokvb45HrIEYFmHZfUGN2/"
    "88gEFsLiFuz7HvOXPakIyZhL8pGPRYFnB6brgtV/sJj9PVwK7swANfNxG5PKAUlNh+gME/"
    "tO6IPFYVFh++2EPG9e71MGmAYY7epjsu8a6ms2s3VTBcDD5dYEB4/03iPQPER0YUW6tlhSucf/"
    "6DKo4NjfYNHOak7x1tJAtVToTJvgnwWFAR/cIP/t75/KsJVV7xt3bi1OuTUZMnnv9vBKY22njjy/"
    "uS3Qw+TrkT9XBf58dXL5tUZVBa922tFz7pHOUq4MBZbD7qtdmrIcftQ6vLJwjP93BQzdCiwILT5g8/"
    "0YnliVXFs43Hkm7lmnCqmCRqMXPX23n8kCA5TQluFA4xuitiZRrtduKOdTgWRDYT3/"
    "Xzv+6b7LcpgQnJRkn8+KP708D3LjeRfPL9XOCtXaN5mJHMa6WAmHOF/n/"
    "aLnKYwfvTcvFV56t5YnGDVzou836MgcNtevS1mm5BhMIMwEnLUbm23C+eMlPy9nBjPWudlsxtduKZ/"
    "1trj0mpRxOhKUUQmlj4uU/"
    "fcbnV8ayelB4wuQnvz2XM7CptdRQEg6jTaXvCU+YNP26lRbFwnt1MMCTz3tzIh7THSd0rS0enlNWc/"
    "SUF8lDqnfYvrmQJx7dSF1NCaXFyR2tiUmTjp5btJwd5LR3CNPM9d+1eLtOHn44pf2SkmaBOtzFS35+"
    "81Y3QoCjwKDIbScYjuEfj2LJnAMl3Tb1l3FKKSjyOf8G9GSfvBAMxfhyJIRvLLKiYEDPViP0blI1p9ldew4FoOuDRq+Q/"
    "HAVgiHhBzPPgKV1KOc/"
    "PNwsJMeB6GrxmISm7pOH30kv5rPYXXtq706IVhuhXRKaAO+"
    "Srv8XHYF4JfLpaiO0azawOT0303YeOV2qiehepPQIIcpzflJWymGEGLKk7ZzqSdm72v4P6bTlb4Mt6IIAAAAASUVORK5CY"
    "II=";

// The length is passed along with the pointer, so the text needs no terminating zero. Empty text
// decodes to no bytes without an error, and it is then the PNG step that fails and gives the null
// image.
QImage decode_png_base64(std::string_view base64) {
    // Without the abort option Qt skips characters outside the alphabet and decodes the rest: "QU
    // JD" would pass as "ABC". With it the result tests false, and damaged text never reaches the
    // image loader.
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray(base64.data(), qsizetype(base64.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    QImage image;
    if (!image.loadFromData(*decoded, "PNG")) return {};
    return image;
}

}  // namespace tarvilon
