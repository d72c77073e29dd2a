com.yrtgames.mosaic
