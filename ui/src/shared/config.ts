// Addresses fixed when the page is built; the shell's build passes the
// release values, development falls back to the loopback vendor simulator.
const env = import.meta.env;

function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

export const productServiceUrl: string =
  env.VITE_PRODUCT_SERVICE_URL || 'http://127.0.0.1:18917/api/products';

export const websiteUrl: string = withoutTrailingSlash(
  env.VITE_WEBSITE_URL || 'http://127.0.0.1:18917',
);

export const shopUrl = `${websiteUrl}/shop`;
export const termsUrl = `${websiteUrl}/terms-conditions`;
export const eulaUrl = `${websiteUrl}/eula`;
