import Box from '@mui/material/Box';
import logoUrl from '../assets/OrvaneLogo.png';
import { shopUrl } from '../shared/config';

export type ShopLogoLinkProps = Record<string, never>;

/**
 * The vendor's mark, linking to the shop. The shell watches for links that
 * ask for a new browsing context and hands them to the default browser.
 */
export function ShopLogoLink() {
  return (
    <Box
      component="a"
      href={shopUrl}
      target="_blank"
      rel="noopener noreferrer"
      // The mark itself is decoration; the link needs a name of its own.
      aria-label="Orvane shop (opens in your browser)"
      sx={{ display: 'block', height: '10vh', alignSelf: 'flex-end' }}
    >
      <img src={logoUrl} alt="" style={{ height: '100%', display: 'block' }} />
    </Box>
  );
}
