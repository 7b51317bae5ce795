import { createTheme, type Theme, type ThemeOptions } from '@mui/material/styles';
import { colours } from '../../shared/theme/colours';

const lightText = colours.light;
const darkText = colours.ink;

const textStyles = [
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'subtitle1',
  'subtitle2',
  'body1',
  'body2',
  'button',
  'caption',
  'overline',
] as const;

const innerOptions: ThemeOptions = {
  typography: Object.fromEntries(textStyles.map((style) => [style, { color: lightText }])),
  components: {
    MuiButton: {
      styleOverrides: {
        // A fixed colour rather than the palette variable, so a button that
        // sets its own background keeps it in every state; hover only darkens.
        contained: {
          backgroundColor: lightText,
          color: darkText,
          '&:hover': { filter: 'brightness(0.9)' },
        },
      },
    },
  },
};

/** The layer around the main layout, extending whatever theme encloses it. */
export function innerTheme(outer: Theme): Theme {
  return createTheme(outer, innerOptions);
}
