com.yrtgames.koi
