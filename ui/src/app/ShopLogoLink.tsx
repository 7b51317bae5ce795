import Box from '@mui/material/Box';
import logoUrl from '../assets/OrvaneLogo.png';
import logo256Url from '../assets/OrvaneLogo256.png';
import logo512Url from '../assets/OrvaneLogo512.png';
import { shopUrl } from '../shared/config';

export type ShopLogoLinkProps = Record<string, never>;

/** The box's height; the image fills it. */
const logoHeight = '10vh';

/**
 * The engine keeps the chosen image decoded for as long as it is shown, so it
 * picks the smallest drawing that is sharp at the window's height and the
 * screen's pixel density: the full image alone would hold 6 MB for a mark a
 * hundred pixels high. The width the image is shown at follows from its
 * height and proportions (1235 × 1209), rounded up.
 */
const logoSources = `${logo256Url} 262w, ${logo512Url} 523w, ${logoUrl} 1235w`;
const logoShownWidth = '10.3vh';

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
      sx={{ display: 'block', height: logoHeight, alignSelf: 'flex-end' }}
    >
      <img
        src={logoUrl}
        srcSet={logoSources}
        sizes={logoShownWidth}
        alt=""
        style={{ height: '100%', display: 'block' }}
      />
    </Box>
  );
}
